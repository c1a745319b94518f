/*
 * Implements the REST calls behind the client's public methods. Each request builds its path from
 * percent-encoded pieces, becomes a strict URL in apiUrl, gets its headers in makeRequest, and
 * ends in finish. finish awaits the reply, adds to the shared m_bytesReceived counter and throws
 * PocketBaseException for anything but a complete 2xx answer. send and sendRecord then require a
 * JSON object, and writes also require a record id. A redirect, a body that is not a JSON object
 * or a missing id is thrown as status 0 through throwNotTheServer, the same as no answer at all.
 */
#include "core/network/pocketbase_client.h"

#include "core/network/auth_store.h"
#include "core/network/network_failure_text.h"
#include "core/network/server_address.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <QCoroNetworkReply>

#include <memory>

namespace
{

using Query = QList<QPair<QString, QString>>;

// Kept out of co_await expressions: g++ 12 rejects string literals there.
const QByteArray kMethodGet("GET");
const QByteArray kMethodPost("POST");
const QByteArray kMethodPatch("PATCH");
const QByteArray kMethodDelete("DELETE");

// toPercentEncoding encodes everything except unreserved characters, so "a/b" becomes "a%2Fb" and
// a piece can never add a path segment or a query.
QByteArray encodePiece(const QString &piece)
{
    return QUrl::toPercentEncoding(piece);
}

// A record id or collection name as one path segment. Empty and dot
// segments would change which resource the path names: refused.
QByteArray pathPiece(const QString &piece, const char *what)
{
    // Status 400 rather than 0, so isNetworkError() is false for this refusal even though nothing
    // was sent.
    if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
        throw PocketBaseException(QStringLiteral("Invalid %1: \"%2\"").arg(QLatin1String(what), piece), 400);
    return encodePiece(piece);
}

// The field and file names go inside double quotes in Content-Disposition. Turning quote,
// backslash and control characters into '_' keeps a name from closing the quote or splitting the
// header, e.g. a"b.pdf becomes a_b.pdf.
QString safeHeaderValue(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return text;
}

// Held by a unique_ptr in finish, so the reply is scheduled for deletion on every way out, each
// throw included; deleteLater defers the deletion to the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// For example, "users" gives "/api/collections/users/records". fromLatin1 is enough because the
// encoded piece is plain ASCII.
QString recordsPath(const QString &collection)
{
    return QStringLiteral("/api/collections/") + QString::fromLatin1(pathPiece(collection, "collection")) +
           QStringLiteral("/records");
}

QString recordPath(const QString &collection, const QString &id)
{
    return recordsPath(collection) + QLatin1Char('/') + QString::fromLatin1(pathPiece(id, "record id"));
}

// An answer that cannot be the server's: a captive portal's page, a proxy's
// redirect, a body that is not a JSON object. It is reported like an answer
// that never came (status 0): nothing reached the server, try again later.
[[noreturn]] void throwNotTheServer(const QString &what, const QUrl &url)
{
    throw PocketBaseException(
        QStringLiteral("The answer did not come from the server (%1); a network sign-in page may be in the way.")
            .arg(what),
        0, {}, url);
}

// The JSON object of a successful answer. Only "204 No Content" may be
// empty; any other answer that is not a JSON object is refused.
QJsonObject answerObject(const QByteArray &answer, int status, const QUrl &url)
{
    // A 204 with only whitespace counts as empty; a 204 with real content must still parse as an
    // object.
    if (status == 204 && answer.trimmed().isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    // Valid JSON that is an array or a scalar is refused here just like non-JSON text.
    if (!doc.isObject())
        throwNotTheServer(QStringLiteral("HTTP %1, %2")
                              .arg(status)
                              .arg(answer.trimmed().isEmpty() ? QStringLiteral("empty") : QStringLiteral("not JSON")),
                          url);
    return doc.object();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

QString networkFailureText(QNetworkReply::NetworkError error, const QString &errorString, const QUrl &url)
{
    const QString text = errorString.trimmed();
    if (!text.isEmpty() && text != QLatin1String("Unknown error"))
        return text;
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    const QString what = name ? QString::fromLatin1(name) : QStringLiteral("network error %1").arg(int(error));
    return QStringLiteral("No answer from %1 (%2)")
        .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment), what);
}

// One to 64 characters, lowercase letters and digits only: "abc123" passes, while "ABC", "" and
// "a-b" fail.
bool pbIsRecordId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+$"));
    return !id.isEmpty() && id.size() <= 64 && pattern.match(id).hasMatch();
}

PocketBaseClient::PocketBaseClient(const QUrl &baseUrl, AuthStore *authStore, QObject *parent)
    : QObject(parent), m_authStore(authStore), m_nam(new QNetworkAccessManager(this))
{
    QString text = baseUrl.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    m_baseUrl = QUrl(text);
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

PocketBaseClient::~PocketBaseClient() = default;

// Works on encoded bytes. The path is appended as it stands (its pieces are already encoded), and
// each query key and value is encoded alone, so a filter "a=1&b" travels as filter=a%3D1%26b and
// cannot split into two parameters. StrictMode makes fromEncoded reject malformed input.
QUrl PocketBaseClient::apiUrl(const QString &path, const Query &query) const
{
    QByteArray encoded = m_baseUrl.toEncoded() + path.toLatin1();
    if (!query.isEmpty()) {
        QByteArray q;
        for (const auto &[key, value] : query) {
            if (!q.isEmpty())
                q += '&';
            q += encodePiece(key) + '=' + encodePiece(value);
        }
        encoded += '?' + q;
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QNetworkRequest PocketBaseClient::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // A timeout of 0 or less leaves the request without a transfer timeout.
    if (m_transferTimeoutMs > 0)
        request.setTransferTimeout(m_transferTimeoutMs);
    // The token goes only to our own server, never to another host a file
    // address may point at, and never unencrypted to another computer: such
    // a request is not sent at all.
    if (m_authStore && m_authStore->isValid() && sameOrigin(url, m_baseUrl)) {
        // The address check applies only to requests that would carry the token; an anonymous
        // request, or one to another host, is sent regardless.
        if (const QString problem = addressProblem(); !problem.isEmpty())
            throw PocketBaseException(problem, 0, {}, url);
        request.setRawHeader("Authorization", m_authStore->token().toUtf8());
    }
    return request;
}

// Same conditions as makeRequest, but answers empty text instead of throwing when the address has
// a problem.
QString PocketBaseClient::authorizationFor(const QUrl &url) const
{
    if (m_authStore && m_authStore->isValid() && sameOrigin(url, m_baseUrl) && addressProblem().isEmpty())
        return m_authStore->token();
    return {};
}

QString PocketBaseClient::addressProblem() const
{
    return serverAddressProblem(m_baseUrl);
}

// The byte count estimates wire size. It adds the body, the reason phrase, a 17-byte status line
// skeleton ("HTTP/1.1 200 \r\n\r\n" without its NUL) and, for each header, its name and value plus
// 4 bytes for ": " and CRLF. A reply with reason "OK", a 100-byte body and no headers adds 119.
QCoro::Task<PocketBaseClient::Answer> PocketBaseClient::finish(QNetworkReply *rawReply)
{
    ReplyPtr reply(rawReply);
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    m_bytesReceived += body.size() + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().size() +
                       std::size("HTTP/1.1 200 \r\n\r\n") - 1;
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs())
        m_bytesReceived += header.first.size() + header.second.size() + 4;
    const QUrl url = reply->url();
    // Success needs both a 2xx status and no Qt error.
    if (status >= 200 && status < 300 && reply->error() == QNetworkReply::NoError)
        co_return Answer{status, body, url};
    // A redirect the client did not follow (to another host) or any other
    // answer between 300 and 399 is not the server's.
    if (status >= 300 && status < 400)
        throwNotTheServer(QStringLiteral("HTTP %1, a redirect").arg(status), url);
    // A success whose body broke off is no answer either.
    if (status >= 200 && status < 300)
        throw PocketBaseException(reply->errorString(), 0, {}, url);

    // Status 0 means no HTTP answer arrived: refused, timed out, or cut before the status line.
    if (status == 0)
        throw PocketBaseException(networkFailureText(reply->error(), reply->errorString(), url), 0, {}, url);
    // For a 4xx or 5xx, the server's JSON is kept in the exception so fieldMessages can read its
    // "data"; a non-JSON error body leaves it empty.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonObject json = doc.isObject() ? doc.object() : QJsonObject{};
    QString message = json.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = networkFailureText(reply->error(), reply->errorString(), url);
    throw PocketBaseException(message, status, json, url);
}

// GET and DELETE go without a body. Every other method sends compact JSON with its content type,
// so an empty body travels as "{}". GET uses get(); every other verb goes through
// sendCustomRequest.
QCoro::Task<QJsonObject> PocketBaseClient::send(const QByteArray &method, const QString &path, const QJsonObject &body,
                                                const Query &query)
{
    QNetworkRequest request = makeRequest(apiUrl(path, query));
    QByteArray payload;
    if (method != "GET" && method != "DELETE") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    QNetworkReply *reply = method == "GET" ? m_nam->get(request) : m_nam->sendCustomRequest(request, method, payload);
    const Answer answer = co_await finish(reply);
    co_return answerObject(answer.body, answer.status, answer.url);
}

// Without files this is send plus the id check; the URL for that error is rebuilt with apiUrl
// because send does not return the answered address.
QCoro::Task<QJsonObject> PocketBaseClient::sendRecord(const QByteArray &method, const QString &path,
                                                      const QJsonObject &body, const QList<PbFile> &files,
                                                      const Query &query)
{
    if (files.isEmpty()) {
        const QJsonObject record = co_await send(method, path, body, query);
        co_return checkedRecord(record, apiUrl(path, query));
    }

    QNetworkRequest request = makeRequest(apiUrl(path, query));
    // Created without a parent; it becomes the reply's child only after sendCustomRequest has a
    // reply to hang it on.
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);

    // PocketBase merges this part into the body without type conversion.
    QHttpPart json;
    json.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"@jsonPayload\""));
    json.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    json.setBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
    multi->append(json);

    for (const PbFile &file : files) {
        QHttpPart part;
        // An empty file name would leave filename="" in the header, so "file" stands in.
        const QString fileName = file.fileName.isEmpty() ? QStringLiteral("file") : file.fileName;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(safeHeaderValue(file.field), safeHeaderValue(fileName)));
        part.setHeader(QNetworkRequest::ContentTypeHeader,
                       file.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : file.contentType);
        part.setBody(file.data);
        multi->append(part);
    }

    QNetworkReply *reply = m_nam->sendCustomRequest(request, method, multi);
    // The multipart must outlive the upload. As the reply's child it is deleted together with the
    // reply when finish lets go of it.
    multi->setParent(reply);
    const Answer answer = co_await finish(reply);
    co_return checkedRecord(answerObject(answer.body, answer.status, answer.url), answer.url);
}

QJsonObject PocketBaseClient::checkedRecord(const QJsonObject &record, const QUrl &url)
{
    // A written record comes back whole, with the id the server gave it;
    // without one the write cannot be counted as done.
    if (!pbIsRecordId(record.value(QStringLiteral("id")).toString()))
        throwNotTheServer(QStringLiteral("a written record without its id"), url);
    return record;
}

// Parameters go in a fixed order: page, perPage, then each non-empty option, with skipTotal as
// "1". The body is not parsed here, but finish still throws on any non-2xx answer.
QCoro::Task<PbListText> PocketBaseClient::getListText(const QString &collection, int page, int perPage,
                                                      PbListOptions opts)
{
    Query query{{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("perPage"), QString::number(perPage)}};
    if (!opts.filter.isEmpty())
        query.append({QStringLiteral("filter"), opts.filter});
    if (!opts.sort.isEmpty())
        query.append({QStringLiteral("sort"), opts.sort});
    if (!opts.expand.isEmpty())
        query.append({QStringLiteral("expand"), opts.expand});
    if (!opts.fields.isEmpty())
        query.append({QStringLiteral("fields"), opts.fields});
    if (opts.skipTotal)
        query.append({QStringLiteral("skipTotal"), QStringLiteral("1")});

    const Answer answer = co_await finish(m_nam->get(makeRequest(apiUrl(recordsPath(collection), query))));
    co_return PbListText{answer.body, answer.url, answer.status};
}

// page and perPage fall back to the arguments when missing or not numbers; the totals fall back to
// 0. An item that is not an object becomes an empty QJsonObject.
PbListResult PocketBaseClient::parseList(const PbListText &text, int page, int perPage)
{
    const QJsonObject json = answerObject(text.body, text.status, text.url);
    if (!json.value(QStringLiteral("items")).isArray())
        throwNotTheServer(QStringLiteral("a list without items"), text.url);
    PbListResult result;
    result.page = json.value(QStringLiteral("page")).toInt(page);
    result.perPage = json.value(QStringLiteral("perPage")).toInt(perPage);
    result.totalItems = json.value(QStringLiteral("totalItems")).toInt();
    result.totalPages = json.value(QStringLiteral("totalPages")).toInt();
    const QJsonArray items = json.value(QStringLiteral("items")).toArray();
    result.items.reserve(items.size());
    for (const QJsonValue &item : items)
        result.items.append(item.toObject());
    return result;
}

QCoro::Task<PbListResult> PocketBaseClient::getList(const QString &collection, int page, int perPage,
                                                    PbListOptions opts)
{
    co_return parseList(co_await getListText(collection, page, perPage, std::move(opts)), page, perPage);
}

// batch is clamped: 0 becomes 1 and 5000 becomes 1000. With batch 1000, 2500 records take three
// pages (the third holds 500). Exactly 2000 takes a third, empty page before the loop stops. A
// failing page throws and drops everything gathered so far.
QCoro::Task<QList<QJsonObject>> PocketBaseClient::getFullList(const QString &collection, PbListOptions opts, int batch)
{
    batch = qBound(1, batch, 1000);
    opts.skipTotal = true;
    QList<QJsonObject> all;
    for (int page = 1;; ++page) {
        PbListResult result = co_await getList(collection, page, batch, opts);
        const qsizetype count = result.items.size();
        all.append(std::move(result.items));
        if (count < batch)
            break;
    }
    co_return all;
}

QCoro::Task<QJsonObject> PocketBaseClient::getOne(const QString &collection, const QString &id, const QString &expand)
{
    Query query;
    if (!expand.isEmpty())
        query.append({QStringLiteral("expand"), expand});
    const QJsonObject record = co_await send(kMethodGet, recordPath(collection, id), {}, query);
    // A view's row may have an id of its own making; any id will do.
    const QJsonValue rowId = record.value(QStringLiteral("id"));
    // Looser than checkedRecord: a non-empty string of any alphabet or a number is accepted.
    if (!(rowId.isString() && !rowId.toString().isEmpty()) && !rowId.isDouble())
        throwNotTheServer(QStringLiteral("a record without its id"), apiUrl(recordPath(collection, id), query));
    co_return record;
}

QCoro::Task<QJsonObject> PocketBaseClient::create(const QString &collection, const QJsonObject &body,
                                                  const QList<PbFile> &files, const QString &expand)
{
    Query query;
    if (!expand.isEmpty())
        query.append({QStringLiteral("expand"), expand});
    // expand is sent as a query parameter even on the POST, so the answer carries the expanded
    // relations.
    co_return co_await sendRecord(kMethodPost, recordsPath(collection), body, files, query);
}

QCoro::Task<QJsonObject> PocketBaseClient::update(const QString &collection, const QString &id, const QJsonObject &body,
                                                  const QList<PbFile> &files, const QString &expand)
{
    Query query;
    if (!expand.isEmpty())
        query.append({QStringLiteral("expand"), expand});
    co_return co_await sendRecord(kMethodPatch, recordPath(collection, id), body, files, query);
}

QCoro::Task<void> PocketBaseClient::remove(const QString &collection, const QString &id)
{
    // The answer is discarded, but send still requires it to be a JSON object or an empty 204.
    co_await send(kMethodDelete, recordPath(collection, id));
}

// The explicit address check is needed because makeRequest checks only when a valid token already
// exists, which it does not at the first sign-in.
QCoro::Task<QJsonObject> PocketBaseClient::authWithPassword(const QString &collection, const QString &identity,
                                                            const QString &password, const QString &expand)
{
    Query query;
    if (!expand.isEmpty())
        query.append({QStringLiteral("expand"), expand});
    const QString path = QStringLiteral("/api/collections/") +
                         QString::fromLatin1(pathPiece(collection, "collection")) +
                         QStringLiteral("/auth-with-password");
    // The password is checked before anything leaves: it goes to this
    // computer or over https, or, where the administrator allowed it, over
    // plain http.
    if (const QString problem = addressProblem(); !problem.isEmpty())
        throw PocketBaseException(problem, 0, {}, apiUrl(path));
    const QJsonObject credentials{{QStringLiteral("identity"), identity}, {QStringLiteral("password"), password}};
    const QJsonObject answer = co_await send(kMethodPost, path, credentials, query);
    const QString token = answer.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        throw PocketBaseException(QStringLiteral("The sign-in answer holds no token."), 200, {}, apiUrl(path));
    if (m_authStore)
        m_authStore->save(token, answer.value(QStringLiteral("record")).toObject());
    co_return answer;
}

// Unlike pathPiece, a bad piece gives an empty QUrl instead of a throw. The pieces are encoded, so
// a '/' in a file name stays inside the last segment.
QUrl PocketBaseClient::fileUrl(const QString &collectionIdOrName, const QString &recordId,
                               const QString &fileName) const
{
    for (const QString *piece : {&collectionIdOrName, &recordId, &fileName}) {
        if (piece->isEmpty() || *piece == QLatin1String(".") || *piece == QLatin1String(".."))
            return {};
    }
    const QByteArray path =
        "/api/files/" + encodePiece(collectionIdOrName) + '/' + encodePiece(recordId) + '/' + encodePiece(fileName);
    return QUrl::fromEncoded(m_baseUrl.toEncoded() + path, QUrl::StrictMode);
}

// A record without an id, or without both collection fields, ends up as an empty QUrl through
// fileUrl's check.
QUrl PocketBaseClient::fileUrlForRecord(const QJsonObject &record, const QString &fileName) const
{
    QString collection = record.value(QStringLiteral("collectionId")).toString();
    if (collection.isEmpty())
        collection = record.value(QStringLiteral("collectionName")).toString();
    return fileUrl(collection, record.value(QStringLiteral("id")).toString(), fileName);
}

QCoro::Task<QByteArray> PocketBaseClient::getBytes(const QUrl &url)
{
    QNetworkRequest request = makeRequest(url);
    // Overrides the JSON Accept header set by makeRequest. The body comes back raw, with no JSON
    // check, though non-2xx answers still throw.
    request.setRawHeader("Accept", "*/*");
    const Answer answer = co_await finish(m_nam->get(request));
    co_return answer.body;
}

bool PocketBaseClient::isOwnFileUrl(const QUrl &url) const
{
    if (!url.isValid() || url.scheme() != m_baseUrl.scheme() || url.host() != m_baseUrl.host() ||
        url.port(url.scheme() == QLatin1String("https") ? 443 : 80) !=
            m_baseUrl.port(m_baseUrl.scheme() == QLatin1String("https") ? 443 : 80))
        return false;
    QString basePath = m_baseUrl.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    const QString path = url.path();
    // A path with dot segments could leave /api/files/ once resolved.
    if (path.contains(QLatin1String("/../")) || path.contains(QLatin1String("/./")) ||
        path.endsWith(QLatin1String("/..")))
        return false;
    return path.startsWith(basePath + QStringLiteral("/api/files/"));
}

// The token request goes through send, so it carries the Authorization header and posts "{}". An
// answer without a token leaves the URL unchanged; otherwise any earlier token item is removed
// first, so exactly one remains.
QCoro::Task<QUrl> PocketBaseClient::withFileToken(QUrl url)
{
    if (!isOwnFileUrl(url) || !m_authStore || !m_authStore->isValid())
        co_return url;
    const QByteArray method("POST");
    const QString path = QStringLiteral("/api/files/token");
    const QJsonObject answer = co_await send(method, path);
    const QString token = answer.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        co_return url;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("token"));
    query.addQueryItem(QStringLiteral("token"), token);
    url.setQuery(query);
    co_return url;
}

// Walks "data" in the object's key order and skips fields without a message.
// {"data":{"name":{"message":"Cannot be blank."}}} gives " (name: Cannot be blank.)".
QString PocketBaseException::fieldMessages() const
{
    const QJsonObject data = m_response.value(QStringLiteral("data")).toObject();
    QStringList parts;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString message = it.value().toObject().value(QStringLiteral("message")).toString();
        if (!message.isEmpty())
            parts << QStringLiteral("%1: %2").arg(it.key(), message);
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral("; ")) + QLatin1Char(')');
}
