// The loopback proxy the other tests put between their client and the real
// server: what it passes on, what it records, the faults its rules make, and
// a realtime channel streamed through it.
#include "support/loopback_proxy.h"
#include "support/test_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace
{

// Outcome of one blocking request made through the proxy. A cut or lost answer leaves status 0 and
// sets error.
struct Answer {
    int status = 0; // 0: no answer came
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Blocking send. Any request method other than HEAD goes through sendCustomRequest, and
// Content-Type is set only when there is a body. The reply is owned here and deleted on return.
Answer send(QNetworkAccessManager &nam, const QByteArray &method, const QString &url, const QByteArray &body = {},
            const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(method == "HEAD" ? nam.head(request)
                                                          : nam.sendCustomRequest(request, method, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The spy only sees a finished signal emitted after it was connected, so a reply already
    // finished must not be waited for. After the 15 s limit it only warns, and the fields read
    // below show what was there.
    if (!reply->isFinished() && !finished.wait(15000))
        qWarning("no answer within 15 s: %s %s", method.constData(), qPrintable(url));
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.error = reply->error();
    return answer;
}

} // namespace

// All tests share the one server of TestServer::shared(); each test builds and listens on its own
// proxy, so rules and records do not carry over.
class LoopbackProxyTest : public QObject
{
    Q_OBJECT

private:
    TestServer *m_server = nullptr;
    // Sent as the raw Authorization header, both through the proxy and to the server directly.
    QByteArray m_auth; // "Authorization" of the server's superuser

    QString ekosistemRecords() const { return QStringLiteral("/api/collections/fit_ekosistem/records"); }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        m_auth = m_server->superuserToken().toUtf8();
        // Without a superuser token every request below would be refused, so this fails once here.
        QVERIFY(!m_auth.isEmpty());
    }

    // A request goes through as the client sent it and is recorded with its
    // headers and body; the server's answer comes back unchanged; a second
    // request on the same connection follows.
    void passesOnAndRecords()
    {
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        QSignalSpy received(&proxy, &LoopbackProxy::requestReceived);
        QSignalSpy answered(&proxy, &LoopbackProxy::answered);
        QNetworkAccessManager nam;

        const QByteArray body = R"({"name":"Lewat proxy"})";
        const Answer created = send(nam, "POST", proxy.url() + ekosistemRecords(), body, {{"Authorization", m_auth}});
        QCOMPARE(created.status, 200);
        QCOMPARE(created.json().value(QStringLiteral("name")).toString(), QStringLiteral("Lewat proxy"));
        const QString id = created.json().value(QStringLiteral("id")).toString();
        // Reading the record straight from the server, not through the proxy, shows the POST
        // really reached it.
        QCOMPARE(m_server->request("GET", ekosistemRecords() + u'/' + id, {}, QString::fromUtf8(m_auth)).status, 200);

        // The query goes out percent-encoded. The recorded line compared further down holds it
        // decoded, with its spaces and quotes.
        const QString filter = QStringLiteral("?filter=%1")
                                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(
                                       QStringLiteral("name = \"Lewat proxy\" && id = \"%1\"").arg(id))));
        const Answer listed =
            send(nam, "GET", proxy.url() + ekosistemRecords() + filter, {}, {{"Authorization", m_auth}});
        QCOMPARE(listed.status, 200);
        QCOMPARE(listed.json().value(QStringLiteral("totalItems")).toInt(), 1);

        QCOMPARE(proxy.requests().size(), 2);
        const LoopbackProxy::Request &post = proxy.requests().first();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.target, ekosistemRecords().toUtf8());
        // Recorded header names are looked up in lower case.
        QCOMPARE(post.headers.value("authorization"), m_auth);
        QCOMPARE(post.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(post.body, body);
        QCOMPARE(proxy.requests().at(1).line(),
                 QStringLiteral("GET %1?filter=name = \"Lewat proxy\" && id = \"%2\"").arg(ekosistemRecords(), id));
        // Only the POST matches here, even though the decoded line of the GET also contains the
        // name.
        QCOMPARE(proxy.requestsContaining(QStringLiteral("Lewat proxy")).size(), 1);
        QCOMPARE(received.count(), 2);
        QCOMPARE(answered.count(), 2);
        QCOMPARE(proxy.answeredCount(), 2);
        // The first argument of answered is the request line of the request that was answered.
        QCOMPARE(answered.at(1).at(0).toString(), proxy.requests().at(1).line());

        proxy.clearRequests();
        QVERIFY(proxy.requests().isEmpty());
    }

    // Each fault on the request its rule names, from the n-th on; other
    // requests pass.
    void faultsByRule_data()
    {
        // The fault is kept as an int in the data table and cast back to LoopbackProxy::Fault when
        // the rule is built.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status"); // 0: the connection is cut
        QTest::addColumn<QString>("message");
        QTest::newRow("cut") << int(LoopbackProxy::Fault::Cut) << 0 << QString();
        QTest::newRow("500") << int(LoopbackProxy::Fault::Error500) << 500
                             << "Something went wrong while processing your request.";
        QTest::newRow("404") << int(LoopbackProxy::Fault::NotFound) << 404 << "The requested resource wasn't found.";
        QTest::newRow("not JSON") << int(LoopbackProxy::Fault::Malformed) << 200 << QString();
        QTest::newRow("rewritten") << int(LoopbackProxy::Fault::Rewrite) << 200 << "rewritten";
    }
    void faultsByRule()
    {
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(QString, message);
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        // With 2 the first matching GET passes and the second takes the fault, as does every match
        // after it.
        LoopbackProxy::Rule rule{QStringLiteral("/api/health"), 2, LoopbackProxy::Fault(fault)};
        // Limits the rule to GET, so the HEAD on the same path below neither counts toward the 2
        // nor takes the fault.
        rule.method = "GET";
        // Only the Rewrite row uses this. It parses the server's answer and puts "rewritten" into
        // its message.
        rule.rewrite = [](const QByteArray &body) {
            QJsonObject o = QJsonDocument::fromJson(body).object();
            o.insert(QStringLiteral("message"), QStringLiteral("rewritten"));
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        proxy.addRule(rule);
        QNetworkAccessManager nam;
        const QString health = proxy.url() + QStringLiteral("/api/health");

        const Answer first = send(nam, "GET", health);
        QCOMPARE(first.status, 200);
        QVERIFY(first.json().value(QStringLiteral("message")).toString() != QLatin1String("rewritten"));
        QCOMPARE(send(nam, "HEAD", health).status, 200); // another method: no match

        const Answer second = send(nam, "GET", health);
        QCOMPARE(second.status, status);
        if (status == 0)
            QVERIFY(second.error != QNetworkReply::NoError);
        else if (message.isEmpty())
            QVERIFY(QJsonDocument::fromJson(second.body).isNull());
        else
            QCOMPARE(second.json().value(QStringLiteral("message")).toString(), message);
        // (A client may try again on a cut connection: each try is cut.)
        const qsizetype seen = proxy.requestsContaining(QStringLiteral("GET /api/health")).size();
        // On a cut Qt may try again, and each try is recorded, so at least two. Otherwise exactly
        // the two GETs; the HEAD's line starts with "HEAD" and is not counted.
        QVERIFY(status == 0 ? seen >= 2 : seen == 2);
        // Cut requests are never answered, leaving the first GET and the HEAD. With the other
        // faults the faulted answer also counts, making 3.
        QCOMPARE(proxy.answeredCount(), status == 0 ? 2 : 3);

        // With the rules gone the same request passes again.
        proxy.clearRules();
        QCOMPARE(send(nam, "GET", health).status, 200);
    }

    // A lost answer: the server carries the request out, the client hears
    // nothing. (Qt sends a request again once when the connection closes
    // before any answer: each try is carried out and its answer lost.)
    void losesAnAnswerAfterTheServerActed()
    {
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        // With 1 the very first POST already loses its answer.
        LoopbackProxy::Rule rule{ekosistemRecords(), 1, LoopbackProxy::Fault::LoseAnswer};
        rule.method = "POST";
        proxy.addRule(rule);
        QNetworkAccessManager nam;
        // The millisecond timestamp makes the name unique on the shared server, so stored() counts
        // only the records this test made.
        const QString name = QStringLiteral("Jawaban hilang %1").arg(QDateTime::currentMSecsSinceEpoch());
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson();
        // Counts the records straight on the server. toInt(-1) tells a failed query apart from a
        // real count of 0.
        const auto stored = [&] {
            const QString filter =
                QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("name = \"%1\"").arg(name)));
            return m_server
                ->request("GET", ekosistemRecords() + QStringLiteral("?filter=") + filter, {},
                          QString::fromUtf8(m_auth))
                .json.value(QStringLiteral("totalItems"))
                .toInt(-1);
        };

        const Answer lost = send(nam, "POST", proxy.url() + ekosistemRecords(), body, {{"Authorization", m_auth}});
        QCOMPARE(lost.status, 0);
        QVERIFY(lost.error != QNetworkReply::NoError);
        const qsizetype tries = proxy.requestsContaining(QStringLiteral("POST ") + ekosistemRecords()).size();
        QVERIFY(tries >= 1);
        // Every try, including one Qt sent again, created a record, so the record count equals the
        // number of tries.
        QCOMPARE(stored(), int(tries));
        // A lost answer is not counted as answered.
        QCOMPARE(proxy.answeredCount(), 0);

        proxy.clearRules();
        const Answer next = send(nam, "POST", proxy.url() + ekosistemRecords(), body, {{"Authorization", m_auth}});
        QCOMPARE(next.status, 200);
        // After the rules are cleared one more record appears, and this time its answer arrives.
        QCOMPARE(stored(), int(tries) + 1);
        QCOMPARE(proxy.answeredCount(), 1);
    }

    // A server that is gone: set by hand, or by a rule once it has fired.
    void playsAServerThatIsGone()
    {
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        QNetworkAccessManager nam;
        const QString health = proxy.url() + QStringLiteral("/api/health");
        // While down every request gets no answer at all, so status is 0.
        proxy.setDown(true);
        QCOMPARE(send(nam, "GET", health).status, 0);
        proxy.setDown(false);
        QCOMPARE(send(nam, "GET", health).status, 200);

        LoopbackProxy::Rule rule{QStringLiteral("/api/health"), 1, LoopbackProxy::Fault::Error500};
        // The rule's fault fires first, so this request gets its 500; only then does the proxy go
        // down.
        rule.thenDown = true;
        proxy.addRule(rule);
        QCOMPARE(send(nam, "GET", health).status, 500);
        QVERIFY(proxy.isDown());
        QCOMPARE(send(nam, "GET", health).status, 0);
    }

    // The realtime channel's answer never ends; its events still come
    // through as the server writes them.
    void streamsAnAnswerThatStaysOpen()
    {
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(proxy.url() + QStringLiteral("/api/realtime"))};
        request.setRawHeader("Accept", "text/event-stream");
        // 0 turns the transfer timeout off, so the quiet stream is not aborted while it waits for
        // events.
        request.setTransferTimeout(0);
        std::unique_ptr<QNetworkReply> stream(nam.get(request));
        QByteArray events;
        // Events are appended as each chunk arrives, before the answer ends.
        connect(stream.get(), &QNetworkReply::readyRead, this, [&] { events += stream->readAll(); });
        // PB_CONNECT is the event the test waits for, up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("PB_CONNECT"), 10000);
        QVERIFY(!stream->isFinished());
        QCOMPARE(stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(stream->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith(QStringLiteral("text/event-stream")));
        // Still 0: the answer has not ended, so the proxy has not counted it as answered.
        QCOMPARE(proxy.answeredCount(), 0);

        // The proxy still serves other requests meanwhile.
        QCOMPARE(send(nam, "GET", proxy.url() + QStringLiteral("/api/health")).status, 200);
        // Abort closes the connection while events, which the lambda captures by reference, is
        // still alive.
        stream->abort();
    }
};

// The tests need an event loop for networking but no GUI, so only a core application is made.
QTEST_GUILESS_MAIN(LoopbackProxyTest)
#include "test_loopback_proxy.moc"
