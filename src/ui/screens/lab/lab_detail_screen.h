#pragma once

#include "data/models/lab_list_item_model.h"
#include "data/repositories/uji_lab_service.h"
#include "providers/permissions.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class PocketBaseService;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// One row of the lab work list in full: the field photos of the sample, the
// sample and its target pest, and the laboratory's result with its reports.
// The accounts the server lets verify the result do it here or send it back
// ("Perlu Perbaikan"); a missing result is entered through "Isi Hasil Lab"
// by an account that may enter results. Both follow Permissions.
//
// The screen reads its data afresh when it opens and after every change it
// makes. Leaving it (back arrow, Escape) closes it with `hasChanges`.
//
// Object names: "labDetailScreen", "labDetailLoading", "labDetailError",
// "labDetailRetry", "labDetailContent", "photoStrip", "photo_{n}",
// "noPhotos", "infoKodeSampel", "infoKabupaten", "infoTglSampling",
// "infoTargetOptk", "resultCard", "noResult", "statusChip", "resultBadge",
// "detail_{label}", "link_{link_lhu|lhu_file_url|lhu_konfirmasi_url}",
// "verifyButton", "needsRevisionButton", "isiHasilLabButton".
class LabDetailScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LabDetailScreen(LabListItemModel item, QWidget *parent = nullptr);

    const LabListItemModel &item() const { return m_item; }
    const QStringList &photoUrls() const { return m_photoUrls; }
    const std::optional<QJsonObject> &labResult() const { return m_labResult; }
    bool isLoading() const { return m_isLoading; }
    QString error() const { return m_error; }
    std::optional<QString> statusVerifikasi() const { return m_statusVerifikasi; }
    bool hasChanges() const { return m_hasChanges; }
    // Whether the item counts as verified (by this screen's status or the row's).
    bool isVerified() const;

    // The buttons the account of `permissions` is offered for `result`:
    // "Perlu Perbaikan" and "Verifikasi", "Verifikasi" only, or none.
    static QStringList verificationButtonsFor(const Permissions &permissions, const LabResultAccess &result);
    // The result as the access rules see it: its author, status, category
    // and the unit of its sample (from the loaded result; empty before).
    LabResultAccess resultAccess() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _verifyResult(QString id, QString status);
    // Opens a report address when it may be opened; "Tidak dapat membuka
    // link" otherwise.
    QCoro::Task<void> _launch(QString address);
    // Opens the result sheet for the missing result.
    QCoro::Task<void> _openResultSheet();

Q_SIGNALS:
    // The screen closes with `hasChanges`.
    void closed(bool hasChanges);
    // A load finished (successfully or not).
    void loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<QStringList> _fetchPhotoUrls(QString idLapangan);
    void leave();
    void render();
    QWidget *buildPhotos(QWidget *parent);
    QWidget *buildInfoCards(QWidget *parent);
    QWidget *buildResult(QWidget *parent);
    QWidget *buildVerificationButtons(QWidget *parent);
    Permissions permissions() const;
    void openPhoto(const QString &source);

    LabListItemModel m_item;
    PocketBaseService *m_pb = nullptr;
    QStringList m_photoUrls;
    std::optional<QJsonObject> m_labResult;
    bool m_isLoading = true;
    QString m_error;
    std::optional<QString> m_statusVerifikasi;
    bool m_hasChanges = false;
    int m_loadGeneration = 0;

    QStackedWidget *m_stack;
    QLabel *m_errorText;
    QWidget *m_contentHost;
    QVBoxLayout *m_contentLayout;
    QWidget *m_content = nullptr;
    QPushButton *m_isiHasil;
};
