#pragma once

#include "core/utils/app_exception.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

class AuthStore;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// One file part of a multipart create or update: sent under `field`.
struct PbFile {
    QString field;
    QString fileName;
    QByteArray data;
    QString contentType; // empty: application/octet-stream
};

struct PbListOptions {
    QString filter; // build values with pbFilter()/pbQuote() (pb_filter.h)
    QString sort;   // "-created", "name"
    QString expand; // "id_upt,id_regional"
    QString fields;
    bool skipTotal = false;
};

struct PbListResult {
    int page = 1;
    int perPage = 0;
    int totalItems = 0; // -1 when asked with skipTotal
    int totalPages = 0; // -1 when asked with skipTotal
    QList<QJsonObject> items;
};

// A list answer's JSON text as the server sent it, with the address it
// answered, for a caller that reads the items itself.
struct PbListText {
    QByteArray body;
    QUrl url;
    int status = 200;
};

// A failed request: the HTTP status (0 when no answer came at all, e.g. the
// server is down or the request timed out) and the server's JSON answer.
// message() is the server's own "message" text, or the network error text
// when there was no JSON answer.
class PocketBaseException : public AppException
{
public:
    PocketBaseException(QString message, int status, QJsonObject response = {}, QUrl url = {})
        : AppException(std::move(message)), m_status(status), m_response(std::move(response)), m_url(std::move(url))
    {
    }

    int status() const { return m_status; }
    // The whole JSON answer: {"status", "message", "data": {field: {code, message}}}.
    QJsonObject response() const { return m_response; }
    // The request address (without the auth header, never with a token).
    QUrl url() const { return m_url; }
    // True when no answer of the server came: connection refused, timeout,
    // cut connection, or an answer that cannot be the server's (a redirect,
    // a success whose body is not a JSON object, a written record without
    // its id), as a captive portal or a broken proxy gives.
    bool isNetworkError() const { return m_status == 0; }
    // The fields the server refused with its words for each,
    // " (field: message; field: message)", or empty text when it named none.
    QString fieldMessages() const;

private:
    int m_status = 0;
    QJsonObject m_response;
    QUrl m_url;
};

// The thin request layer for the PocketBase REST API. Every request carries
// the `Authorization` header whenever the auth store holds a valid token
// (refused before sending when the address has a problem, see
// addressProblem()), and
// fails with PocketBaseException on any HTTP status >= 400 or network error.
// Only a 2xx answer succeeds, and a JSON request only with a JSON object
// (empty only for 204); create and update also need the record's id back.
// Anything else fails as if no answer came (status 0).
// All calls run on the thread that owns the client (the GUI thread).
class PocketBaseClient : public QObject
{
    Q_OBJECT
public:
    // `baseUrl` is the server address ("http://127.0.0.1:8091"); a trailing
    // slash is ignored. The auth store is not owned.
    PocketBaseClient(const QUrl &baseUrl, AuthStore *authStore, QObject *parent = nullptr);
    ~PocketBaseClient() override;

    QUrl baseUrl() const { return m_baseUrl; }
    AuthStore *authStore() const { return m_authStore; }
    QNetworkAccessManager *networkAccessManager() const { return m_nam; }

    // GET /api/collections/{c}/records?page&perPage[&filter&sort&expand&fields&skipTotal]
    QCoro::Task<PbListResult> getList(const QString &collection, int page, int perPage, PbListOptions opts = {});
    // The same request, answering the text of the list. A failed request
    // throws as getList does; the text itself is not checked.
    QCoro::Task<PbListText> getListText(const QString &collection, int page, int perPage, PbListOptions opts = {});
    // The list in a list answer's text, refused as getList refuses it when
    // it is not a JSON object with an "items" array. `page` and `perPage`
    // stand where the answer leaves them out.
    static PbListResult parseList(const PbListText &text, int page = 1, int perPage = 0);
    // Every record: pages of `batch` (max 1000) with skipTotal from page 1
    // until a page returns fewer items than asked.
    QCoro::Task<QList<QJsonObject>> getFullList(const QString &collection, PbListOptions opts = {}, int batch = 1000);
    QCoro::Task<QJsonObject> getOne(const QString &collection, const QString &id, const QString &expand = {});
    // Plain JSON body, or a multipart form when files are given: the JSON body
    // travels in the `@jsonPayload` part, each file under its field name.
    // The answer is the written record with its server id (checked), with
    // the relations named in `expand` expanded.
    QCoro::Task<QJsonObject> create(const QString &collection, const QJsonObject &body, const QList<PbFile> &files = {},
                                    const QString &expand = {});
    QCoro::Task<QJsonObject> update(const QString &collection, const QString &id, const QJsonObject &body,
                                    const QList<PbFile> &files = {}, const QString &expand = {});
    QCoro::Task<void> remove(const QString &collection, const QString &id);
    // POST /api/collections/{c}/auth-with-password[?expand]; on success the
    // token and record are saved to the auth store. Returns {token, record}.
    QCoro::Task<QJsonObject> authWithPassword(const QString &collection, const QString &identity,
                                              const QString &password, const QString &expand = {});

    // {baseUrl}/api/files/{collection}/{record}/{file}, each piece percent-encoded.
    // An empty, "." or ".." piece gives an empty QUrl.
    QUrl fileUrl(const QString &collectionIdOrName, const QString &recordId, const QString &fileName) const;
    // The same for a server record: its collectionId, or its collectionName
    // when the id is empty.
    QUrl fileUrlForRecord(const QJsonObject &record, const QString &fileName) const;

    // Plain GET of any address (file bytes); auth header when valid.
    QCoro::Task<QByteArray> getBytes(const QUrl &url);

    // True when `url` is a file address of this server: same scheme, host
    // and port as the base address, path below "/api/files/".
    bool isOwnFileUrl(const QUrl &url) const;
    // The Authorization header value for a request to `url`: the sign-in's
    // token when signed in and `url` is on this server (same scheme, host
    // and port), else empty. The token never goes to another host, nor
    // over plain http to another computer unless that is allowed.
    QString authorizationFor(const QUrl &url) const;
    // Why the password and the token may not go to the base address
    // (serverAddressProblem, server_address.h); empty when they may. While
    // there is one, authWithPassword and every request that would carry
    // the token fail with it (status 0) before anything is sent.
    QString addressProblem() const;
    // `url` with a short-lived file token (POST /api/files/token) in its
    // `token` query item, which protected file fields require. Unchanged when
    // it is not one of this server's file addresses or nobody is signed in.
    QCoro::Task<QUrl> withFileToken(QUrl url);

    // Generic JSON request below /api/ (path like "/api/health"); the answer's
    // JSON object, or an empty object for "204 No Content".
    QCoro::Task<QJsonObject> send(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                                  const QList<QPair<QString, QString>> &query = {});

    // Bytes of the answers read so far (status line, headers and body).
    qint64 bytesReceived() const { return m_bytesReceived; }

    // Per-request transfer timeout in milliseconds (0: none).
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
    int transferTimeout() const { return m_transferTimeoutMs; }

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QUrl url;
    };

    QUrl apiUrl(const QString &path, const QList<QPair<QString, QString>> &query = {}) const;
    QNetworkRequest makeRequest(const QUrl &url) const;
    QCoro::Task<Answer> finish(QNetworkReply *reply);
    static QJsonObject checkedRecord(const QJsonObject &record, const QUrl &url);
    QCoro::Task<QJsonObject> sendRecord(const QByteArray &method, const QString &path, const QJsonObject &body,
                                        const QList<PbFile> &files, const QList<QPair<QString, QString>> &query);

    QUrl m_baseUrl;
    AuthStore *m_authStore = nullptr;
    QNetworkAccessManager *m_nam = nullptr;
    int m_transferTimeoutMs = 30000;
    qint64 m_bytesReceived = 0;
};

// The server's record id alphabet ([a-z0-9]+), checked before an id becomes
// part of a local file name.
bool pbIsRecordId(const QString &id);
