#pragma once

#include "ui/widgets/common/alert_dialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class DropdownField;
class LabeledTextField;

// The small form of a document: "Tahun" and "Link", and where the kind of
// document asks for them "Kategori" and "UPT". "Batal" closes it without a
// result; "Simpan" validates every field and closes it with the body to
// send. A link is accepted only as an http or https address.
//
// The four document dialogs (FitArahanFormDialog, …) configure it.
//
// Object names: "fieldUpt", "fieldTahun", "fieldKategori", "fieldLink",
// "alertAction_Batal", "alertAction_Simpan".
class FitDocumentFormDialog : public AlertDialog
{
    Q_OBJECT
public:
    static const QStringList &years(); // "2024" … "2028"

    struct Unit {
        QString id;
        QString name;
    };
    struct Options {
        QString title;
        bool withKategori = false;
        bool withUpt = false;
        QList<Unit> units;
        // Starting values (empty for a new document).
        QString tahun;
        QString kategori;
        QString upt;
        QString link;
    };

    FitDocumentFormDialog(QWidget *context, const Options &options);

    // Validates; on success closes the dialog with the body.
    void submit();
    // The body as it would be sent now (`upt`, `tahun`, `kategori`, `link`
    // as configured).
    QJsonObject body() const;

    // Opens `dialog` and yields the body, or nothing when it was closed
    // without saving.
    static QCoro::Task<std::optional<QJsonObject>> openForBody(FitDocumentFormDialog *dialog);

    DropdownField *uptField() const { return m_upt; }
    DropdownField *tahunField() const { return m_tahun; }
    DropdownField *kategoriField() const { return m_kategori; }
    LabeledTextField *linkField() const { return m_linkController; }

    // "pedoman" -> "Pedoman"; "-" for an empty text.
    static QString capitalised(const QString &text);

private:
    DropdownField *m_upt = nullptr;
    DropdownField *m_tahun = nullptr;
    DropdownField *m_kategori = nullptr;
    LabeledTextField *m_linkController = nullptr;
};
