#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class DropdownField;
class LabConfirmationSection;
class LabDropdownField;
class LabTextField;
class ProgressRing;
class QPushButton;
class QVBoxLayout;
class SwitchRow;

// The form on which a laboratory records the result of testing one sample
// for one target pest. The hosting screen validates it, asks it for the
// request data (buildRequestData) and the attached reports (buildFiles), and
// sends them.
//
// Which parts show depends on the test category, the OPTK switch and the
// regulatory status; values entered in a hidden part are kept and come back
// when it shows again. The confirmation block applies to OPTK findings of
// "A1" and "A2 luar daerah sebar".
//
// Reports are picked through a file dialog (PDF or pictures). Pictures over
// 400 KiB are reduced in a worker; PDFs cannot be reduced and are refused
// above the server's file limit.
//
// Object names: "tipePengujianField", "labPengujiField", "kodeLabField",
// "optkSwitch", "hasilCekSwitch", "namaOptkField", "golonganOptkField",
// "metodeUjiField", "pickLhuButton", "labConfirmationSection",
// "verifikatorField", "simpanButton", "simpanProgress".
class LabFormContent : public QWidget
{
    Q_OBJECT
public:
    static inline const QString ConfirmationLabId = QStringLiteral("y9nmnp72pi00v62");
    // Pictures above this are reduced; a reduction must end at or under
    // ReducedLimitBytes to be kept.
    static constexpr qsizetype PictureLimitBytes = 409600;
    static constexpr qsizetype ReducedLimitBytes = 414720;
    // The server keeps report files up to this size; larger PDFs are refused
    // before anything is sent.
    static constexpr qsizetype MaxReportBytes = 5 * 1024 * 1024;

    static const QStringList &testCategories();
    static const QStringList &regulatoryStatuses();
    static const QStringList &testMethods();

    // One attachment: bytes under a field name, with a file name.
    struct Attachment {
        QString field;
        QByteArray bytes;
        QString fileName;
    };

    LabFormContent(QString idDataLapangan, QString idOptTarget, std::function<void()> onSave,
                   QWidget *parent = nullptr);

    QString idDataLapangan() const { return m_idDataLapangan; }
    QString idOptTarget() const { return m_idOptTarget; }

    // Runs every rule of the shown fields; true when all pass.
    bool validate();
    void setSubmitting(bool submitting);
    bool isSubmitting() const { return m_isSubmitting; }

    // The request body, in the order the server documents it. Empty texts
    // become null; a new result carries no verifier and no verification time
    // (those belong to the verification).
    QJsonObject buildRequestData(const QString &userId, const QString &idUpt, const QString &idRegional) const;
    QList<Attachment> buildFiles() const;

    bool showKonfirmasiBlock() const;

    // The form's state, as the controls change it.
    QString tipePengujian() const { return m_tipePengujian; }
    void setTipePengujian(const QString &value);
    bool optk() const { return m_optk; }
    void setOptk(bool value);
    bool hasilCek() const { return m_hasilCek; }
    void setHasilCek(bool value);
    QString golonganOptk() const { return m_golonganOptk; }
    void setGolonganOptk(const QString &value);
    QString metodeUji() const { return m_metodeUji; }
    void setMetodeUji(const QString &value);
    bool isKonfirmasi() const { return m_isKonfirmasi; }
    void setKonfirmasi(bool value);
    std::optional<QString> idLabKonfirmasi() const { return m_idLabKonfirmasi; }
    void setIdLabKonfirmasi(const std::optional<QString> &id);
    std::optional<QString> idLabMandiriRujukan() const { return m_idLabMandiriRujukan; }
    void setIdLabMandiriRujukan(const std::optional<QString> &id);
    QDateTime tglPeriksa() const { return m_tglPeriksa; }
    void setTglPeriksa(const QDateTime &value) { m_tglPeriksa = value; }
    const QList<QJsonObject> &laboratories() const { return m_laboratories; }
    void setLaboratories(const QList<QJsonObject> &laboratories);

    LabTextField *kodeLabController() const { return m_kodeLab; }
    LabTextField *namaOptkController() const { return m_namaOptk; }
    LabTextField *alasanController() const;
    LabTextField *verifikatorController() const { return m_verifikator; }

    // A picked report; an empty name stands for a picture without one.
    void setTestReport(const QByteArray &bytes, const QString &name);
    void setConfirmationReport(const QByteArray &bytes, const QString &name);
    std::optional<QByteArray> testReportBytes() const { return m_lhuMandiriBytes; }
    QString testReportName() const { return m_lhuMandiriName.value_or(QString()); }
    std::optional<QByteArray> confirmationReportBytes() const { return m_lhuKonfirmasiBytes; }
    QString confirmationReportName() const { return m_lhuKonfirmasiName.value_or(QString()); }

    // Reads every laboratory from the server; a failure leaves the lists empty.
    QCoro::Task<void> loadLaboratories();

    // Asks for a report file (PDF or picture) and takes it.
    QCoro::Task<void> _pickFile(bool forTestReport);
    // Takes the file at `path` as a report: PDFs as they are (refused above
    // MaxReportBytes), pictures reduced when over PictureLimitBytes.
    QCoro::Task<void> _useReportFile(QString path, bool forTestReport);
    // A picture reduced to a JPEG: larger side at most 1000 pixels, quality
    // from 80 down by 10 to 20 until it is no more than PictureLimitBytes.
    // None when the bytes are not a picture. Runs in a worker.
    static std::optional<QByteArray> _resizeImage(QByteArray bytes);
    // The name an attachment is sent under: the picked name, or `base` with
    // the suffix of its content (".jpg", ".png", ".webp", ".pdf") when none.
    static QString _attachmentName(const QByteArray &bytes, const QString &name, const QString &base);
    // The MIME type of a report's content; empty when it is none we send.
    static QString _contentType(const QByteArray &bytes);

    // Replaces the file dialog (tests): returns the chosen path, or an empty
    // text for "nothing chosen". Null restores the dialog.
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooser(FileChooser chooser);

private:
    void refresh();
    void storeReport(bool forTestReport, const QByteArray &bytes, const QString &name);

    QString m_idDataLapangan;
    QString m_idOptTarget;
    std::function<void()> m_onSave;
    bool m_isSubmitting = false;

    QDateTime m_tglPeriksa;
    QString m_tipePengujian = QStringLiteral("Mandiri");
    bool m_hasilCek = false;
    bool m_optk = false;
    QString m_golonganOptk = QStringLiteral("A1");
    QString m_metodeUji = QStringLiteral("Morfologi");
    bool m_isKonfirmasi = false;
    std::optional<QString> m_idLabKonfirmasi;
    std::optional<QString> m_idLabMandiriRujukan;
    QList<QJsonObject> m_laboratories;
    std::optional<QByteArray> m_lhuMandiriBytes;
    std::optional<QString> m_lhuMandiriName;
    std::optional<QByteArray> m_lhuKonfirmasiBytes;
    std::optional<QString> m_lhuKonfirmasiName;

    LabDropdownField *m_tipeField;
    DropdownField *m_labPenguji;
    LabTextField *m_kodeLab;
    SwitchRow *m_optkSwitch;
    SwitchRow *m_hasilCekSwitch;
    LabTextField *m_namaOptk;
    LabDropdownField *m_golonganField;
    LabDropdownField *m_metodeField;
    QPushButton *m_pickLhu;
    LabConfirmationSection *m_konfirmasi;
    LabTextField *m_verifikator;
    QPushButton *m_simpan;
    ProgressRing *m_simpanRing;
    bool m_refreshing = false;
};
