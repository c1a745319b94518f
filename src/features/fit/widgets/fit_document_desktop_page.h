#pragma once

#include "features/fit/widgets/fit_document_column.h"
#include "ui/desktop/widgets/desktop_cell.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>

class DesktopDataTable;
class DesktopPageScaffold;
class DesktopRecordTableModel;
class QLabel;
class QPushButton;
class QStackedWidget;

// The part of FitDocumentDesktopPage that does not depend on the document
// type: the scaffold, the body's states (loading, error with "Retry", empty
// with the page's icon and "Tidak ada data", the table), the detail panel,
// the add button and row actions for central staff, and deletion with its
// confirmation.
//
// Object names: "fitDocumentPage", "addDocumentButton", "documentsLoading",
// "documentsError", "documentsErrorText", "documentsRetry", "documentsEmpty",
// "documentsEmptyIcon" and "dataTable".
class FitDocumentPageBase : public QWidget
{
    Q_OBJECT
public:
    enum class LoadState { Loading, Failed, Done };

    QString title() const { return m_title; }
    LoadState loadState() const { return m_state; }
    QString loadError() const { return m_error; }
    // Whether the signed-in user adds, edits and deletes here ("Pusat").
    bool canManage() const { return m_canManage; }
    DesktopDataTable *table() const { return m_table; }
    DesktopRecordTableModel *tableModel() const { return m_model; }

    // Starts a new load of the documents; a later refresh wins over an
    // earlier one still running.
    QCoro::Task<void> refresh();
    // The actions of one row (the rows of the last load, counted from 0).
    void openDetail(int row);
    QCoro::Task<void> openForm(int row); // -1: a new document
    QCoro::Task<void> deleteRow(int row);

protected:
    FitDocumentPageBase(const QString &title, const QString &subtitle, const QString &emptyIcon, QWidget *parent);

    // Data headings after "No".
    void setColumnHeaders(const QStringList &headers);

    // Loads and keeps the documents; answers how many there are. Fails
    // towards the caller.
    virtual QCoro::Task<int> fetchRows() = 0;
    virtual DesktopCell cell(int row, int column) const = 0;
    virtual QWidget *detail(int row) const = 0;
    virtual QString idOf(int row) const = 0;
    virtual int rowCount() const = 0;
    virtual QCoro::Task<bool> runForm(int row) = 0;
    virtual QCoro::Task<void> runDelete(QString id) = 0;

private:
    void showState();

    QString m_title;
    bool m_canManage = false;
    LoadState m_state = LoadState::Loading;
    QString m_error;
    int m_generation = 0;

    QStackedWidget *m_body;
    QLabel *m_errorText;
    DesktopDataTable *m_table;
    DesktopRecordTableModel *m_model;
};

// A page of one kind of surveillance document, configured with its title,
// columns, empty-state icon and four callbacks (Arahan, Rumusan, Pedoman and
// Laporan Pemantauan are four configurations of it).
template <typename T> class FitDocumentDesktopPage : public FitDocumentPageBase
{
public:
    struct Config {
        QString title;
        QString subtitle;
        std::function<QCoro::Task<QList<T>>()> fetchData;
        std::function<QCoro::Task<void>(QString id)> onDelete;
        std::function<QWidget *(const T &document, const QString &title)> detailBuilder;
        // Opens the form for a new document (nothing) or an existing one,
        // saves, and answers true when something was saved.
        std::function<QCoro::Task<bool>(QWidget *context, std::optional<T> document)> onForm;
        QList<FITDocumentColumn<T>> columns;
        QString emptyIcon;
    };

    FitDocumentDesktopPage(Config config, QWidget *parent)
        : FitDocumentPageBase(config.title, config.subtitle, config.emptyIcon, parent), m_config(std::move(config))
    {
        QStringList headers;
        for (const FITDocumentColumn<T> &c : m_config.columns)
            headers << c.header;
        setColumnHeaders(headers);
        refresh();
    }

    const QList<T> &documents() const { return m_documents; }

protected:
    QCoro::Task<int> fetchRows() override
    {
        QPointer<FitDocumentPageBase> self(this);
        QList<T> documents = co_await m_config.fetchData();
        if (!self)
            co_return 0;
        m_documents = std::move(documents);
        co_return int(m_documents.size());
    }

    DesktopCell cell(int row, int column) const override
    {
        if (row < 0 || row >= m_documents.size() || column < 0 || column >= m_config.columns.size())
            return {};
        return m_config.columns[column].cellBuilder(m_documents[row]);
    }

    QWidget *detail(int row) const override { return m_config.detailBuilder(m_documents.at(row), m_config.title); }
    QString idOf(int row) const override { return m_documents.at(row).id; }
    int rowCount() const override { return int(m_documents.size()); }

    QCoro::Task<bool> runForm(int row) override
    {
        std::optional<T> document;
        if (row >= 0 && row < m_documents.size())
            document = m_documents.at(row);
        const bool saved = co_await m_config.onForm(this, document);
        co_return saved;
    }

    QCoro::Task<void> runDelete(QString id) override { co_await m_config.onDelete(id); }

private:
    Config m_config;
    QList<T> m_documents;
};
