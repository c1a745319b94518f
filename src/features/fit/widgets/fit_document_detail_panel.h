#pragma once

#include "features/fit/widgets/fit_detail_extra_field.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

// The content of a document's side panel: a tinted header with "Tahun
// {tahun}" and the link, the extra rows, the section "Link Dokumen" with the
// link as a button that opens it (http and https only), and "System Info"
// with id and times.
//
// Object names: "fitDocumentDetail", "detailTahun", "detailHeaderLink",
// "detailLinkButton", "detailValue_{label}".
class FitDocumentDetailPanel : public QWidget
{
    Q_OBJECT
public:
    FitDocumentDetailPanel(const QString &title, const QString &tahun, const QString &link, const QString &id,
                           const QDateTime &created, const QDateTime &updated,
                           const QList<FitDetailExtraField> &extras = {}, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString link() const { return m_link; }

    // Opens the link with the system's opener when it is a web address;
    // otherwise a red message and nothing is opened.
    void openLink();

private:
    QString m_title;
    QString m_link;
};
