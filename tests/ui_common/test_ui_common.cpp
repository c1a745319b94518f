// The theme and the shared widgets every screen is built from.
#include "support/await_task.h"

#include "core/utils/app_exception.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/app_card.h"
#include "ui/widgets/common/bottom_sheet.h"
#include "ui/widgets/common/chip_row.h"
#include "ui/widgets/common/dialog_helper.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/image_view.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/link_opener.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/progress_dialog.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/section_title.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/status_badge.h"
#include "ui/widgets/common/switch_row.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>

namespace
{

// True when `actual` is within `tolerance` of `expected` in every channel.
bool near(const QColor &actual, const QColor &expected, int tolerance = 6)
{
    // Alpha is ignored, and each of red, green and blue may differ by up to `tolerance`. For
    // example, (3, 62, 74) is near (0, 59, 70) at the default 6 because the gaps are 3, 3 and 4.
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// grab() renders at the widget's device pixel ratio, but `at` is in logical coordinates, so it is
// scaled first. At a ratio of 2, the point (6, 10) reads the image pixel (12, 20).
QColor pixel(QWidget *widget, QPoint at)
{
    // QPoint times qreal rounds each coordinate, so fractional ratios land on the nearest device
    // pixel.
    return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

// Counts over the whole grabbed image in device pixels, so the total grows with the pixel ratio.
// Callers therefore only compare it against a loose threshold or against zero.
int countPixels(QWidget *widget, const std::function<bool(const QColor &)> &match)
{
    // Grabbing once and scanning the QImage avoids a fresh grab for every pixel.
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Runs what was posted to the event loop (awaiting coroutines resume there).
void settle()
{
    // A single pass over what is already queued, not a loop until idle. Tests call it right after
    // the action whose follow-up was posted, such as a coroutine continuation after a dialog
    // closes.
    QCoreApplication::processEvents();
}

// Returns the first descendant at any depth whose text matches exactly, in findChildren order.
// Returns nullptr when none matches, which callers check with QVERIFY before use.
QPushButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Lets a test decide when a drop-down's loader answers.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Read by the loader after `release`: true makes it throw, false makes it return items.
    bool fail = false;
    // Incremented each time the loader starts, so a test can count how many loads a retry
    // triggered.
    int calls = 0;
Q_SIGNALS:
    // The loader co_awaits this signal, so emitting it is what lets a pending load finish.
    void release();
};

// Answers one HTTP request per connection with a fixed status and body.
class TinyHttpServer : public QObject
{
public:
    // Placed right after "HTTP/1.1 " in the status line, so it must hold both the code and the
    // reason phrase.
    QByteArray status = "200 OK";
    // Sent as-is with a matching Content-Length.
    QByteArray body;
    // When set, complete requests are parked in m_held instead of being answered, so a test can
    // make a reply arrive late.
    bool hold = false; // keep requests until answerHeld()

    // Connects the handler before listening so that no early connection is missed. Returns whether
    // the loopback socket could be bound.
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every connection queued since the last signal, because one newConnection may
            // stand for several.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is the context object, so this handler goes away with the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // readAll consumes what arrived. Only a read that contains the blank line
                    // ending the headers triggers an answer, and a request body is never read.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    if (hold)
                        m_held.append(socket);
                    else
                        answer(socket);
                });
                // Both a client hang-up and our own disconnectFromHost after answering end here,
                // so each answered or abandoned socket is freed later by the event loop.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one; url() reads it back.
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Pumps the event loop for at most 10 s, waking at least every 100 ms. It returns true as soon
    // as any request has been parked.
    bool waitForHeld()
    {
        // The 10 s deadline bounds the wait, so a request that never arrives fails the test
        // instead of hanging it.
        QDeadlineTimer deadline(10000);
        while (m_held.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return !m_held.isEmpty();
    }
    void answerHeld()
    {
        // std::exchange empties m_held before the answers go out, so the list is left clear and
        // each parked socket is answered exactly once.
        for (QTcpSocket *socket : std::exchange(m_held, {}))
            answer(socket);
    }

private:
    // Always labels the body image/png, even for the 404 row whose body is "{}". Connection: close
    // and the disconnect mark the end of the reply.
    void answer(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sockets write any pending data before closing, so the body is sent before the
        // connection ends.
        socket->disconnectFromHost();
    }

    // Accepted sockets become its children, so they go away with the server at the end of a test.
    QTcpServer m_server;
    // Sockets whose complete request is waiting for answerHeld().
    QList<QTcpSocket *> m_held;
};

// Encodes a solid-colour image as PNG bytes in memory. The tests serve these bytes over HTTP or
// write them to disk, then check the decoded size and colour.
QByteArray pngBytes(const QSize &size, const QColor &color)
{
    // RGB32 carries no alpha, so the decoded picture is fully opaque.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// QtTest runs each private slot as a test, calling init() before and cleanup() after each one.
// Every test therefore gets a fresh window, and any widget parented to it dies with it.
class UiCommonTest : public QObject
{
    Q_OBJECT

private:
    // Owns the per-test window. Widgets created with window() as their parent are deleted when
    // this is reset.
    std::unique_ptr<QWidget> m_window;

    QWidget *window() { return m_window.get(); }

private Q_SLOTS:
    // Runs once before all tests, so every grab and palette check sees the app-wide theme
    // installed here.
    void initTestCase() { AppTheme::apply(*qApp); }

    // A shown and exposed window is needed because the pixel checks use grab(), and the overlays
    // place themselves over a real window.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        // The layout installs itself on the window via its parent, which is how the tests reach it
        // through window()->layout().
        new QVBoxLayout(m_window.get());
        m_window->show();
        // Waits for the window system to map the window, so geometry and rendering are real before
        // the test starts.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Deleting the window and then flushing DeferredDelete frees anything scheduled with
    // deleteLater. Overlays, pages and sockets then cannot outlive their test and leak into the
    // next one.
    void cleanup()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- theme -------------------------------------------------------------

    void themeColours_data()
    {
        // Each row pairs a colour from a theme struct with the exact value it must have.
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("expected");
        const ThemeData light = AppTheme::lightTheme();
        const ThemeData dark = AppTheme::darkTheme();
        // fromRgba keeps the opaque FF alpha written in each constant.
        auto row = [](const char *name, const QColor &actual, QRgb expected) {
            QTest::newRow(name) << actual << QColor::fromRgba(expected);
        };
        row("light seed", light.seed, 0xFF003B46);
        row("light primary", light.primary, 0xFF003B46);
        row("light secondary", light.secondary, 0xFF66A5AD);
        row("light surface", light.surface, 0xFFF0F7F9);
        row("light error", light.error, 0xFFD32F2F);
        row("light app bar", light.appBarBackground, 0xFF003B46);
        row("light app bar text", light.appBarForeground, 0xFFFFFFFF);
        row("light button", light.buttonBackground, 0xFF003B46);
        row("light card", light.card, 0xFFFFFFFF);
        row("light input fill", light.inputFill, 0xFFF0F7F9);
        row("light input border", light.inputBorder, 0xFF07575B);
        row("light input focus", light.inputFocusedBorder, 0xFF003B46);
        row("light input label", light.inputLabel, 0xFF07575B);
        row("light text", light.textPrimary, 0xFF1B1B1B);
        row("light text 2", light.textSecondary, 0xFF424242);
        // The dark rows check only a subset of the fields checked in light mode.
        row("dark primary", dark.primary, 0xFF07575B);
        row("dark surface", dark.surface, 0xFF1A1F1A);
        row("dark button", dark.buttonBackground, 0xFF07575B);
        row("dark card", dark.card, 0xFF2A3428);
        row("dark input fill", dark.inputFill, 0xFF2A3428);
        row("dark input focus", dark.inputFocusedBorder, 0xFF66A5AD);
        row("dark input label", dark.inputLabel, 0xFF66A5AD);
        row("dark text", dark.textPrimary, 0xFFFFFFFF);
    }

    void themeColours()
    {
        QFETCH(QColor, actual);
        QFETCH(QColor, expected);
        // rgb() always reports an opaque alpha, so only the colour channels are compared.
        // Translucency is checked separately, as in darkSecondaryTextIsWhiteAtSixtyPercent.
        QCOMPARE(actual.rgb(), expected.rgb());
    }

    void darkSecondaryTextIsWhiteAtSixtyPercent()
    {
        const QColor c = AppTheme::darkTheme().textSecondary;
        QCOMPARE(c.rgb(), QColor(Qt::white).rgb());
        // 153 / 255 = 0.6, which is the sixty percent in the test name.
        QCOMPARE(c.alpha(), 153);
    }

    void lightThemeIsInstalled()
    {
        // Relies on initTestCase having applied the theme; the light theme must be the active one.
        QVERIFY(!AppTheme::current().dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xF0, 0xF7, 0xF9));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0x00, 0x3B, 0x46));
        // A plain substring search that is case-sensitive, so the stylesheet must spell this
        // colour in lower case.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#003b46")));
    }

    void componentsLookThemed()
    {
        // A plain QPushButton with no variant property must still take the filled primary look
        // from the app stylesheet.
        auto *button = new QPushButton(QStringLiteral("Simpan"), window());
        auto *edit = new QLineEdit(window());
        edit->setMinimumWidth(200);
        auto *card = new AppCard(window());
        card->setMinimumSize(200, 80);
        auto *outlined = new QPushButton(QStringLiteral("Batal"), window());
        outlined->setProperty("variant", "outlined");
        window()->layout()->addWidget(button);
        window()->layout()->addWidget(edit);
        window()->layout()->addWidget(card);
        window()->layout()->addWidget(outlined);
        // Lets the layout place and polish the new widgets before any of them is grabbed.
        QCoreApplication::processEvents();

        // Samples 6 pixels in from the left at mid-height. On failure, the message prints the
        // colour actually found.
        QVERIFY2(near(pixel(button, {6, button->height() / 2}), QColor(0x00, 0x3B, 0x46)),
                 qPrintable(pixel(button, {6, button->height() / 2}).name()));
        QVERIFY(near(pixel(edit, {6, edit->height() / 2}), QColor(0xF0, 0xF7, 0xF9)));
        // x = 0 is the left edge, where the border is drawn. The wider tolerance of 40 per channel
        // allows for shading at the edge.
        QVERIFY(near(pixel(edit, {0, edit->height() / 2}), QColor(0x07, 0x57, 0x5B), 40));
        QVERIFY(near(pixel(card, {card->width() / 2, card->height() / 2}), Qt::white));
        // An outlined button is not filled.
        QVERIFY(!near(pixel(outlined, {6, outlined->height() / 2}), QColor(0x00, 0x3B, 0x46), 30));
    }

    // The red edge must appear only after an error text is set, not from the field's default look.
    void invalidFieldGetsRedBorder()
    {
        auto *field = new LabeledTextField(QStringLiteral("Nama"), QString(), window());
        window()->layout()->addWidget(field);
        QCoreApplication::processEvents();
        QLineEdit *edit = field->lineEdit();
        // Before any error, the left edge must not be near the error red even at a tolerance of
        // 40.
        QVERIFY(!near(pixel(edit, {0, edit->height() / 2}), QColor(0xD3, 0x2F, 0x2F), 40));
        // Setting the error text must re-style the line edit; processEvents then lets the repaint
        // happen before the next grab.
        field->setErrorText(QStringLiteral("Wajib diisi"));
        QCoreApplication::processEvents();
        QVERIFY(near(pixel(edit, {0, edit->height() / 2}), QColor(0xD3, 0x2F, 0x2F), 40));
    }

    // --- delete confirmations -------------------------------------------

    void deleteConfirmations_data()
    {
        // Columns: which helper opens the dialog, how it is dismissed, the bool the task must
        // yield, and the texts it must show.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString photoTitle = QStringLiteral("Delete Photo");
        const QString photoMessage = QStringLiteral("Are you sure you want to delete this photo?");
        const QString recordTitle = QStringLiteral("Delete Sample");
        const QString recordMessage = QStringLiteral(
            "Are you sure you want to delete this sample record? All associated photos will also be deleted.");
        const QString title = QStringLiteral("Hapus Dokumen");
        const QString message = QStringLiteral("Dokumen ini akan dihapus.");
        // Four ways to dismiss times three helpers gives 12 rows. Only a click on Delete yields
        // true.
        const struct {
            const char *how;
            bool expected;
        } actions[] = {{"Delete", true}, {"Cancel", false}, {"Escape", false}, {"outside", false}};
        for (const auto &a : actions) {
            // Row names look like "photo Delete" or "generic outside".
            QTest::addRow("photo %s", a.how) << "photo" << a.how << a.expected << photoTitle << photoMessage;
            QTest::addRow("record %s", a.how) << "record" << a.how << a.expected << recordTitle << recordMessage;
            QTest::addRow("generic %s", a.how) << "generic" << a.how << a.expected << title << message;
        }
    }

    void deleteConfirmations()
    {
        QFETCH(QString, which);
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QFETCH(QString, title);
        QFETCH(QString, message);

        // The dialog is opened from a child button, yet the test finds it as the topmost overlay
        // of the whole window.
        auto *anchor = new QPushButton(QStringLiteral("anchor"), window());
        window()->layout()->addWidget(anchor);
        // The coroutine runs until it awaits the user, so the dialog already exists when the call
        // returns and can be looked up on the next line.
        QCoro::Task<bool> task = which == QLatin1String("photo") ? DialogHelper::showDeletePhotoConfirmation(anchor)
                                 : which == QLatin1String("record")
                                     ? DialogHelper::showDeleteRecordConfirmation(anchor)
                                     : DialogHelper::showDeleteConfirmation(anchor, message, title);
        // qobject_cast yields null if the topmost overlay is not an AlertDialog, which the QVERIFY
        // below catches.
        auto *dialog = qobject_cast<AlertDialog *>(ModalOverlay::topmost(window()));
        QVERIFY(dialog);
        // The title and message are found through the object names given to their labels.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("alertTitle"))->text(), title);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("alertMessage"))->text(), message);
        QPushButton *cancel = buttonWithText(dialog, QStringLiteral("Cancel"));
        QPushButton *remove = buttonWithText(dialog, QStringLiteral("Delete"));
        QVERIFY(cancel && remove);
        // No answer is possible before any input.
        QVERIFY(!task.isReady());

        if (how == QLatin1String("Delete"))
            QTest::mouseClick(remove, Qt::LeftButton);
        else if (how == QLatin1String("Cancel"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(cancel, Qt::Key_Escape); // travels up from the focused button
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));

        // The overlay must finish synchronously on the input; only the awaiting coroutine's
        // resumption is deferred, which settle() runs.
        QVERIFY(dialog->isFinished());
        settle();
        QVERIFY(task.isReady());
        // The task is already complete, so waitFor returns its value without spinning a loop.
        QCOMPARE(QCoro::waitFor(task), expected);
        QVERIFY(dialog->isFinished());
    }

    void deleteActionIsRed()
    {
        // Unlike the show… helpers, this returns the dialog directly, without a task to await.
        AlertDialog *dialog = DialogHelper::openDeleteConfirmation(window(), QStringLiteral("m"), QStringLiteral("t"));
        // With no animation, the grab below shows the dialog in its final look.
        dialog->setAnimationDuration(0);
        QCoreApplication::processEvents();
        // A strong red with weak green and blue. For example, (211, 47, 47) passes, while (0, 59,
        // 70) fails because its red is not above 150.
        auto isRed = [](const QColor &c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; };
        // More than 10 matching pixels shows the Delete button really uses red, rather than a
        // stray pixel matching.
        QVERIFY(countPixels(buttonWithText(dialog, QStringLiteral("Delete")), isRed) > 10);
        // Zero matches means Cancel carries no red at all.
        QCOMPARE(countPixels(buttonWithText(dialog, QStringLiteral("Cancel")), isRed), 0);
        dialog->done();
    }

    void overlayCoversTheWindow()
    {
        auto *below = new QPushButton(QStringLiteral("below"), window());
        window()->layout()->addWidget(below);
        // The stretch keeps the button at its natural size at the top of the window.
        static_cast<QVBoxLayout *>(window()->layout())->addStretch();
        settle();
        QSignalSpy clicked(below, &QPushButton::clicked);
        AlertDialog *dialog = DialogHelper::openDeleteConfirmation(window(), QStringLiteral("m"), QStringLiteral("t"));
        // The button's centre, mapped into window coordinates, where childAt can test it.
        const QPoint centre = below->mapTo(window(), below->rect().center());
        // childAt returns the deepest visible widget at that point. Getting the dialog itself
        // proves the overlay spans the window above the button.
        QCOMPARE(window()->childAt(centre), static_cast<QWidget *>(dialog));
        // A key sent to the overlay must not reach the button behind it.
        QTest::keyClick(dialog, Qt::Key_Space);
        QCOMPARE(clicked.count(), 0);
        dialog->done();
    }

    // --- snack bar --------------------------------------------------------

    void snackBarQueuesMessagesOfAWindow()
    {
        auto *anchor = new QLabel(QStringLiteral("x"), window());
        window()->layout()->addWidget(anchor);
        // No duration is given here; the host's current duration below shows that the default is
        // 4000 ms.
        SnackBar::show(anchor, QStringLiteral("Data berhasil disimpan"), SnackBar::Success);
        // A second message arriving while the first is shown is queued, not shown over it.
        SnackBar::show(anchor, QStringLiteral("Gagal menyimpan data"), SnackBar::Error, 2000);
        SnackBarHost *host = SnackBar::existingHost(window());
        QVERIFY(host);
        // Asking from the anchor and asking from its window give the same host, so one host serves
        // a whole window.
        QCOMPARE(host, SnackBar::host(anchor));
        QVERIFY(host->isShowing());
        QCOMPARE(host->currentText(), QStringLiteral("Data berhasil disimpan"));
        QCOMPARE(host->findChild<QLabel *>(QStringLiteral("snackBarText"))->text(),
                 QStringLiteral("Data berhasil disimpan"));
        QCOMPARE(host->currentDurationMs(), 4000);
        QCOMPARE(host->pendingTexts(), QStringList{QStringLiteral("Gagal menyimpan data")});
        // Samples near the left edge at mid-height, where the bar's kind colour shows.
        QVERIFY(near(pixel(host, {4, host->height() / 2}), QColor(0x2E, 0x7D, 0x32)));

        // At the bottom of the window, centred.
        QVERIFY(host->geometry().bottom() < window()->height() - 16);
        // The window is 1000×700, so the bar's bottom edge must fall between y = 660 and y = 684.
        QVERIFY(host->geometry().bottom() > window()->height() - 40);
        // Centred horizontally to within 1 pixel, which allows for integer rounding of odd widths.
        QVERIFY(qAbs(host->geometry().center().x() - window()->rect().center().x()) <= 1);

        // Dismissing the current message moves the queue on; the next message keeps its own kind
        // and duration.
        host->dismissCurrent();
        QCOMPARE(host->currentText(), QStringLiteral("Gagal menyimpan data"));
        QCOMPARE(host->currentKind(), SnackBar::Error);
        QCOMPARE(host->currentDurationMs(), 2000);
        QVERIFY(near(pixel(host, {4, host->height() / 2}), QColor(0xD3, 0x2F, 0x2F)));

        // After the last message is dismissed, the host hides instead of staying up empty.
        host->dismissCurrent();
        QVERIFY(!host->isShowing());
        QVERIFY(host->isHidden());
    }

    void snackBarBrandColour()
    {
        SnackBar::show(window(), QStringLiteral("Sinkronisasi selesai"), SnackBar::Brand);
        SnackBarHost *host = SnackBar::existingHost(window());
        // Samples the same spot as the Success and Error checks, so only the kind decides the
        // colour.
        QVERIFY(near(pixel(host, {4, host->height() / 2}), QColor(0x00, 0x3B, 0x46)));
    }

    void snackBarBelongsToItsWindow()
    {
        // A second top-level window, stack-owned and gone when the test returns.
        QWidget other;
        other.resize(400, 300);
        other.show();
        SnackBar::show(window(), QStringLiteral("one"));
        SnackBar::show(&other, QStringLiteral("two"));
        // Each window gets its own host, so messages of one window never queue behind another's.
        QVERIFY(SnackBar::existingHost(window()) != SnackBar::existingHost(&other));
        QCOMPARE(SnackBar::existingHost(window())->currentText(), QStringLiteral("one"));
        QCOMPARE(SnackBar::existingHost(&other)->currentText(), QStringLiteral("two"));
        // "two" is the only message for `other` and is shown at once, so that host's queue is
        // empty.
        QVERIFY(SnackBar::existingHost(&other)->pendingTexts().isEmpty());
    }

    void snackBarActionRunsAndMovesOn()
    {
        int runs = 0;
        // The trailing label and callback add an action button to this one message.
        SnackBar::show(window(), QStringLiteral("Foto dihapus"), SnackBar::Info, 4000, QStringLiteral("UNDO"),
                       [&runs] { ++runs; });
        SnackBar::show(window(), QStringLiteral("next"));
        SnackBarHost *host = SnackBar::existingHost(window());
        auto *action = host->findChild<QPushButton *>(QStringLiteral("snackBarAction"));
        QVERIFY(!action->isHidden());
        QCOMPARE(action->text(), QStringLiteral("UNDO"));
        QTest::mouseClick(action, Qt::LeftButton);
        // One click runs the callback exactly once.
        QCOMPARE(runs, 1);
        // The click also dismisses the message, so the queued "next" comes up without waiting for
        // the timeout.
        QCOMPARE(host->currentText(), QStringLiteral("next"));
        // "next" has no action, so its button is hidden again.
        QVERIFY(action->isHidden());
    }

    // --- chips, badge, title, switch --------------------------------------

    void chipRowKeepsOneSelection()
    {
        auto *row = new ChipRow(window());
        window()->layout()->addWidget(row);
        // The third option's value is an empty QVariant, which the test later expects to fall back
        // to the text.
        row->setOptions(
            {{QStringLiteral("Positif"), 1}, {QStringLiteral("Negatif"), 0}, {QStringLiteral("Semua"), {}}});
        QSignalSpy spy(row, &ChipRow::selectionChanged);
        // A new row starts with nothing selected, reported as index -1.
        QCOMPARE(row->selectedIndex(), -1);
        QTest::mouseClick(row->chip(0), Qt::LeftButton);
        QCOMPARE(row->selectedValue(), QVariant(1));
        QTest::mouseClick(row->chip(1), Qt::LeftButton);
        QCOMPARE(row->selectedText(), QStringLiteral("Negatif"));
        QVERIFY(!row->chip(0)->isChecked());
        QVERIFY(row->chip(1)->isChecked());
        // Clicking the selected chip keeps it selected (and checked).
        QTest::mouseClick(row->chip(1), Qt::LeftButton);
        QCOMPARE(row->selectedIndex(), 1);
        QVERIFY(row->chip(1)->isChecked());
        // Only the clicks on chips 0 and 1 changed the selection; the repeated click on chip 1
        // emitted nothing.
        QCOMPARE(spy.count(), 2);
        // A chip without a value takes its text.
        QTest::mouseClick(row->chip(2), Qt::LeftButton);
        QCOMPARE(row->selectedValue(), QVariant(QStringLiteral("Semua")));

        // With deselect allowed, clicking the selected chip clears the selection instead of
        // keeping it.
        row->setAllowDeselect(true);
        QTest::mouseClick(row->chip(2), Qt::LeftButton);
        QCOMPARE(row->selectedIndex(), -1);
        QVERIFY(!row->selectedValue().isValid());

        // New options keep the selection by value, else drop it.
        row->setSelectedValue(0);
        row->setOptions({{QStringLiteral("Negatif"), 0}, {QStringLiteral("Positif"), 1}});
        QCOMPARE(row->selectedIndex(), 0);
        row->setOptions(QStringList{QStringLiteral("A"), QStringLiteral("B")});
        QCOMPARE(row->selectedIndex(), -1);
    }

    void badgeTones_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<QColor>("foreground");
        QTest::newRow("danger") << int(StatusBadge::Danger) << QColor(0xD3, 0x2F, 0x2F);
        QTest::newRow("success") << int(StatusBadge::Success) << QColor(0x2E, 0x7D, 0x32);
        QTest::newRow("primary") << int(StatusBadge::Primary) << QColor(0x00, 0x3B, 0x46);
        QTest::newRow("solid") << int(StatusBadge::Solid) << QColor(Qt::white);
    }

    void badgeTones()
    {
        QFETCH(int, tone);
        QFETCH(QColor, foreground);
        // The data column holds an int, so it is cast back to the enum.
        StatusBadge badge(QStringLiteral("Verified"), StatusBadge::Tone(tone));
        QCOMPARE(badge.foreground(), foreground);
        // The background must be written into the badge's own stylesheet in the form AppTheme::css
        // gives it.
        QVERIFY(badge.styleSheet().contains(AppTheme::css(badge.background())));
    }

    void sectionTitleAndCard()
    {
        // The title given to the constructor must reach both the label named cardTitle and
        // title().
        AppCard card(QStringLiteral("Informasi Sampel"));
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QStringLiteral("Informasi Sampel"));
        QCOMPARE(card.title(), QStringLiteral("Informasi Sampel"));
        SectionTitle title(QStringLiteral("Lokasi"));
        title.setIcon(AppIcons::Leaf);
        QCOMPARE(title.text(), QStringLiteral("Lokasi"));
        // setIcon must put a non-empty pixmap in the icon label.
        QVERIFY(!title.findChild<QLabel *>(QStringLiteral("sectionTitleIcon"))->pixmap().isNull());
    }

    void switchRowTogglesFromAnywhere()
    {
        auto *row = new SwitchRow(QStringLiteral("Notifikasi"), QStringLiteral("Terima pemberitahuan"), window());
        window()->layout()->addWidget(row);
        QCoreApplication::processEvents();
        QSignalSpy spy(row, &SwitchRow::toggled);
        QVERIFY(!row->isChecked());
        // Clicks 10 pixels in from the left at mid-height, on the row and not on its toggle, to
        // show that any part of the row flips it.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        QVERIFY(row->isChecked());
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        QVERIFY(!row->isChecked());
        // Two flips, two signals; the first carries the new checked state, true.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
    }

    // --- text field, drop-down ----------------------------------------------

    void textFieldShowsItsValidationMessage()
    {
        auto *field = new LabeledTextField(QStringLiteral("Nama"), QStringLiteral("Masukkan nama"), window());
        window()->layout()->addWidget(field);
        // The validator returns an empty string for valid text and the message otherwise.
        field->setValidator(
            [](const QString &t) { return t.isEmpty() ? QStringLiteral("Nama wajib diisi") : QString(); });
        auto *error = field->findChild<QLabel *>(QStringLiteral("fieldError"));
        QVERIFY(error->isHidden());
        QCOMPARE(field->lineEdit()->placeholderText(), QStringLiteral("Masukkan nama"));
        // Typing does not validate.
        QTest::keyClicks(field->lineEdit(), QStringLiteral("a"));
        // Even text that is then cleared does not show an error, because only validate() checks.
        field->lineEdit()->clear();
        QVERIFY(error->isHidden());
        QVERIFY(!field->validate());
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("Nama wajib diisi"));
        // validate() also marks the line edit with an "invalid" dynamic property that a stylesheet
        // can match.
        QVERIFY(field->lineEdit()->property("invalid").toBool());
        QTest::keyClicks(field->lineEdit(), QStringLiteral("Budi"));
        // Fixing the text does not clear the error by itself; it stays until the next validate().
        QVERIFY(!error->isHidden()); // still shown until the next check
        QVERIFY(field->validate());
        QVERIFY(error->isHidden());
        QVERIFY(!field->lineEdit()->property("invalid").toBool());
    }

    void passwordEyeTogglesVisibility()
    {
        auto *field = new LabeledTextField(QStringLiteral("Password"), QString(), window());
        window()->layout()->addWidget(field);
        field->setPasswordMode(true);
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        // While hidden, the toggle's data names the icon "visibility"; after showing the text it
        // becomes "visibility_off".
        QCOMPARE(field->passwordToggle()->data().toString(), QStringLiteral("visibility"));
        // The toggle is reachable both as an action via passwordToggle() and as a tool button
        // named passwordToggle; the test clicks the button.
        auto *eye = field->findChild<QToolButton *>(QStringLiteral("passwordToggle"));
        QVERIFY(eye);
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(field->passwordToggle()->data().toString(), QStringLiteral("visibility_off"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
    }

    void dropdownLoadsFailsAndRetries()
    {
        auto *field = new DropdownField(QStringLiteral("Tanaman"), QStringLiteral("Pilih tanaman"), window());
        window()->layout()->addWidget(field);
        // Stack-owned gate that holds each load until the test emits release(). fail = true makes
        // the first load throw.
        Gate gate;
        gate.fail = true;
        // The loader captures the gate by reference, counts each start, waits for release(), then
        // either throws or returns two items.
        field->setLoader([&gate]() -> QCoro::Task<QList<DropdownField::Item>> {
            ++gate.calls;
            co_await qCoro(&gate, &Gate::release);
            if (gate.fail)
                throw AppException(QStringLiteral("Gagal ambil data secara online: timeout"));
            co_return QList<DropdownField::Item>{{QStringLiteral("Padi - Lokal"), QStringLiteral("t1")},
                                                 {QStringLiteral("Jagung - Impor"), QStringLiteral("t2")}};
        });
        auto *stack = field->findChild<QStackedWidget *>();
        auto *ring = field->findChild<ProgressRing *>(QStringLiteral("dropdownProgress"));
        auto *combo = field->findChild<QComboBox *>(QStringLiteral("dropdownCombo"));
        QCOMPARE(combo->placeholderText(), QStringLiteral("Pilih tanaman"));
        // Flushes posted events before the state checks so that only reload() drives them.
        settle();

        field->reload();
        // The loader runs until its co_await, so the state is already Loading when reload()
        // returns.
        QCOMPARE(field->state(), DropdownField::State::Loading);
        QVERIFY(ring->isVisible());
        QVERIFY(ring->isSpinning());
        QVERIFY(!combo->isVisible());

        // Releasing resumes the loader, which throws; settle() lets the field handle the failure.
        Q_EMIT gate.release();
        settle();
        QCOMPARE(field->state(), DropdownField::State::Failed);
        // The field wraps the exception text with an "Error: Exception: " prefix before showing
        // it.
        QCOMPARE(field->failureText(), QStringLiteral("Error: Exception: Gagal ambil data secara online: timeout"));
        QCOMPARE(field->findChild<QLabel *>(QStringLiteral("dropdownErrorText"))->text(), field->failureText());
        auto *retry = field->findChild<QPushButton *>(QStringLiteral("dropdownRetry"));
        QVERIFY(retry->isVisible());
        QVERIFY(!ring->isVisible());

        // Only the next load sees fail = false, so the retry succeeds.
        gate.fail = false;
        QSignalSpy retried(field, &DropdownField::retryRequested);
        // The retry click both emits retryRequested once and starts the loader again, which is why
        // calls reaches 2.
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retried.count(), 1);
        QCOMPARE(gate.calls, 2);
        QCOMPARE(field->state(), DropdownField::State::Loading);
        Q_EMIT gate.release();
        settle();
        QCOMPARE(field->state(), DropdownField::State::Ready);
        // Ready switches the stacked widget to the combo page.
        QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(combo));
        QCOMPARE(combo->count(), 2);
        // A fresh load selects nothing, so there is no current value.
        QVERIFY(!field->currentValue().isValid());

        QSignalSpy changed(field, &DropdownField::currentValueChanged);
        combo->setCurrentIndex(1);
        QCOMPARE(field->currentValue(), QVariant(QStringLiteral("t2")));
        QCOMPARE(changed.count(), 1);
        // A new list keeps the choice when it is still there …
        field->setItems({{QStringLiteral("Jagung - Impor"), QStringLiteral("t2")}});
        QCOMPARE(field->currentText(), QStringLiteral("Jagung - Impor"));
        QCOMPARE(changed.count(), 1);
        // … and drops it otherwise.
        field->setItems({{QStringLiteral("Kedelai - Lokal"), QStringLiteral("t3")}});
        QVERIFY(!field->currentValue().isValid());
        QCOMPARE(changed.count(), 2);

        // Same contract as the text field's validator, but over the item value: an empty string
        // means valid.
        field->setValidator(
            [](const QVariant &v) { return v.isValid() ? QString() : QStringLiteral("Pilih tanaman"); });
        QVERIFY(!field->validate());
        QCOMPARE(field->errorText(), QStringLiteral("Pilih tanaman"));
        // Picking "t3", the only item now, satisfies the validator.
        field->setCurrentValue(QStringLiteral("t3"));
        QVERIFY(field->validate());
    }

    void olderDropdownLoadLosesToNewer()
    {
        auto *field = new DropdownField(QStringLiteral("OPT"), QString(), window());
        // One gate per load, so the test decides which load finishes first.
        Gate first, second;
        Gate *next = &first;
        // The loader reads `next` when it starts, which is before reload() returns. The first
        // reload therefore takes `first`, and the second takes `second`.
        field->setLoader([&next]() -> QCoro::Task<QList<DropdownField::Item>> {
            Gate *mine = next;
            co_await qCoro(mine, &Gate::release);
            co_return QList<DropdownField::Item>{{mine->objectName(), mine->objectName()}};
        });
        first.setObjectName(QStringLiteral("old"));
        second.setObjectName(QStringLiteral("new"));
        field->reload();
        // Switched between the two reloads so the two loads await different gates.
        next = &second;
        field->reload();
        // The newer load finishes first and its single item, "new", is shown.
        Q_EMIT second.release();
        settle();
        QCOMPARE(field->items().first().text, QStringLiteral("new"));
        // The older load finishes afterwards; its "old" item must not replace or add to the list.
        Q_EMIT first.release();
        settle();
        QCOMPARE(field->items().size(), 1);
        QCOMPARE(field->items().first().text, QStringLiteral("new"));
    }

    // --- bottom sheet, progress dialog ---------------------------------------

    void bottomSheetAnchorsToTheBottomAndReturnsAValue()
    {
        // No parent is given; present() takes the widget in as the sheet's content.
        auto *content = new QPushButton(QStringLiteral("Kamera"));
        QObject::connect(content, &QPushButton::clicked, content,
                         [content] { ModalOverlay::containing(content)->done(QStringLiteral("camera")); });
        // Like the dialog helpers, the sheet exists once present() returns, so topmost() can find
        // it.
        QCoro::Task<QVariant> task = BottomSheet::present(window(), content, QStringLiteral("Pilih sumber foto"));
        auto *sheet = qobject_cast<BottomSheet *>(ModalOverlay::topmost(window()));
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("bottomSheetTitle"))->text(),
                 QStringLiteral("Pilih sumber foto"));
        sheet->setAnimationDuration(0);
        // With zero animation, open() places the panel at its end position, so the geometry checks
        // below are exact.
        sheet->open(); // settle at the final place
        QWidget *panel = sheet->panel();
        // The panel sits flush with the bottom of the sheet.
        QCOMPARE(panel->geometry().bottom(), sheet->rect().bottom());
        // At most 720 pixels wide, even in the 1000-pixel-wide window, and centred to within 1
        // pixel.
        QVERIFY(panel->width() <= 720);
        QVERIFY(qAbs(panel->geometry().center().x() - sheet->rect().center().x()) <= 1);
        QTest::mouseClick(content, Qt::LeftButton);
        settle();
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), QVariant(QStringLiteral("camera")));
    }

    void bottomSheetDismissals_data()
    {
        // true dismisses with Escape; false clicks the dimmed area above the panel.
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("click above") << false;
    }

    void bottomSheetDismissals()
    {
        QFETCH(bool, escape);
        QCoro::Task<QVariant> task = BottomSheet::present(window(), new QLabel(QStringLiteral("isi")));
        ModalOverlay *sheet = ModalOverlay::topmost(window());
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 10));
        settle();
        QVERIFY(task.isReady());
        // A dismissal gives an invalid QVariant, so callers can tell it apart from any chosen
        // value.
        QVERIFY(!QCoro::waitFor(task).isValid());
    }

    void progressDialogIgnoresTheUser()
    {
        // start() returns the dialog already open, with no task, since only code can finish it.
        ProgressDialog *dialog = ProgressDialog::start(window(), QStringLiteral("Menyimpan..."));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("progressMessage"))->text(),
                 QStringLiteral("Menyimpan..."));
        QSignalSpy finished(dialog, &ModalOverlay::finished);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        // Neither Escape nor a click near the corner finishes it, unlike the alert dialog and the
        // bottom sheet.
        QCOMPARE(finished.count(), 0);
        QVERIFY(!dialog->isFinished());
        dialog->setMessage(QStringLiteral("Mengunggah foto..."));
        QCOMPARE(dialog->message(), QStringLiteral("Mengunggah foto..."));
        dialog->finish();
        // finish() emits finished exactly once and removes the overlay, so the window has no
        // topmost overlay left.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!ModalOverlay::topmost(window()));
    }

    void overlayFinishesWhenItsWindowCloses()
    {
        // The dialog is never answered; only the window's end can settle the task.
        QCoro::Task<bool> task = DialogHelper::showDeletePhotoConfirmation(window());
        QVERIFY(!task.isReady());
        // Destroying the window with the dialog still open must finish the overlay; the task then
        // yields false, the same as a cancel. cleanup() later resets an already empty pointer.
        m_window.reset();
        settle();
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), false);
    }

    // --- image view --------------------------------------------------------

    // --- opening links ------------------------------------------------------

    // A link from server data reaches the system opener only as an http(s)
    // address with a host name, the rule the server checks links by.
    void linksNeedAWebAddressWithAHostName_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        // Upper-case schemes, ports and numeric hosts are all accepted.
        QTest::newRow("web address") << "http://example.org/x" << true;
        QTest::newRow("https, capitals, port") << "HTTPS://Example.org:8443/laporan?id=1" << true;
        QTest::newRow("host by number") << "http://10.0.0.5:8090/doc.pdf" << true;
        // Surrounding blanks are trimmed before the check, and the opened URL is the trimmed one.
        QTest::newRow("blanks around") << "  https://example.org/x  " << true;
        // Rows from here down lack an http or https scheme, the double slash, or a non-empty host,
        // and must not open.
        QTest::newRow("colon alone") << "http://:" << false;
        QTest::newRow("port without host") << "http://:80" << false;
        QTest::newRow("three slashes") << "https:///x" << false;
        QTest::newRow("user without host") << "http://user@:80/x" << false;
        QTest::newRow("no slashes") << "http:example.org/x" << false;
        QTest::newRow("no scheme") << "//example.org/x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }

    void linksNeedAWebAddressWithAHostName()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QList<QUrl> opened;
        // A recording opener replaces the system one, so no real program is launched; it always
        // reports success.
        LinkOpener::setSystemOpener([&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        // awaitTask yields the bool produced by openOrReport, which is true only when the link was
        // handed to the opener.
        const bool result =
            awaitTask(LinkOpener::openOrReport(window(), link, QStringLiteral("Tidak dapat membuka link")));
        // The recorder is removed before any assertion, because a failing QCOMPARE returns early
        // and would otherwise leave it installed for later tests.
        LinkOpener::setSystemOpener({});
        QCOMPARE(result, opens);
        // The pure check and the full open call must agree on every row.
        QCOMPARE(LinkOpener::isWebAddress(link), opens);
        if (opens) {
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first(), QUrl(link.trimmed()));
            // Even an accepted link must reach the opener with a non-empty host.
            QVERIFY(!opened.first().host().isEmpty());
        } else {
            QVERIFY(opened.isEmpty());
        }
    }

    void imageViewSources_data()
    {
        // kind picks how the source string is built; loads says whether the view should end in
        // Loaded or Failed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loads");
        QTest::newRow("png file") << "file" << true;
        QTest::newRow("file url") << "fileUrl" << true;
        QTest::newRow("resource") << "resource" << true;
        QTest::newRow("not a picture") << "garbage" << false;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("http 200") << "http" << true;
        QTest::newRow("http 404") << "http404" << false;
    }

    void imageViewSources()
    {
        QFETCH(QString, kind);
        QFETCH(bool, loads);
        // The directory and both files are removed when the test returns.
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("foto.png"));
        {
            QFile f(png);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A 64×48 red PNG, the size and colour checked after loading.
            f.write(pngBytes({64, 48}, Qt::red));
        }
        const QString garbage = dir.filePath(QStringLiteral("rusak.jpg"));
        {
            QFile f(garbage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The .jpg name does not match the contents, which are not an image.
            f.write("not a picture at all");
        }
        // Set up for every row but only queried by the two http kinds.
        TinyHttpServer http;
        QVERIFY(http.listen());
        http.body = pngBytes({64, 48}, Qt::red);
        if (kind == QLatin1String("http404")) {
            // The reply then carries a 404 status with a non-image body, which must end in Failed.
            http.status = "404 Not Found";
            http.body = "{}";
        }
        // The final branch serves both "http" and "http404", which differ only in the server's
        // reply.
        const QString source = kind == QLatin1String("file")       ? png
                               : kind == QLatin1String("fileUrl")  ? QUrl::fromLocalFile(png).toString()
                               : kind == QLatin1String("resource") ? QStringLiteral(":/assets/images/login_logo.png")
                               : kind == QLatin1String("garbage")  ? garbage
                               : kind == QLatin1String("missing")  ? dir.filePath(QStringLiteral("nope.png"))
                                                                   : http.url(QStringLiteral("/api/files/x/y/a.png"));

        auto *view = new ImageView(window());
        view->setFixedSize(200, 150);
        window()->layout()->addWidget(view);
        settle();
        // The view's spinner, found through its object name.
        auto *ring = view->findChild<ProgressRing *>(QStringLiteral("imageProgress"));
        QSignalSpy states(view, &ImageView::stateChanged);
        view->setSource(source);
        // Always through Loading; a small file may be decoded at once.
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.first().at(0).value<ImageView::State>(), ImageView::State::Loading);
        // Only a load still in progress shows the spinner; the test then waits up to 10 s for the
        // next state change.
        if (view->state() == ImageView::State::Loading) {
            QVERIFY(ring->isVisible());
            QVERIFY(states.wait(10000));
        }
        QCOMPARE(view->state(), loads ? ImageView::State::Loaded : ImageView::State::Failed);
        // The last signal carries the final state, so no stale state was reported after it.
        QCOMPARE(states.last().at(0).value<ImageView::State>(), view->state());
        QVERIFY(ring->isHidden());
        if (loads) {
            QVERIFY(!view->image().isNull());
            if (kind != QLatin1String("resource")) {
                QCOMPARE(view->image().size(), QSize(64, 48));
                // (100, 75) is the centre of the 200×150 view, where the picture is drawn.
                QVERIFY(near(pixel(view, {100, 75}), Qt::red));
            }
        } else {
            // A failure must give a reason and no image.
            QVERIFY(!view->errorText().isEmpty());
            QVERIFY(view->image().isNull());
        }
    }

    void imageViewKeepsOnlyTheLatestSource()
    {
        QTemporaryDir dir;
        const QString green = dir.filePath(QStringLiteral("g.png"));
        QFile f(green);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes({10, 10}, Qt::green));
        f.close();
        TinyHttpServer http;
        // The server parks the request, so the remote load stays pending while a local file
        // replaces it.
        http.hold = true;
        http.body = pngBytes({20, 20}, Qt::red);
        QVERIFY(http.listen());
        // The test's own access manager lets it spy on when the stale reply really completes.
        QNetworkAccessManager nam;
        // Installed for every ImageView; it is reset below because `nam` lives only on this test's
        // stack.
        ImageView::setNetworkAccessManager(&nam);
        QSignalSpy replies(&nam, &QNetworkAccessManager::finished);

        ImageView view;
        QSignalSpy loaded(&view, &ImageView::loaded);
        // The held request keeps this load pending.
        view.setSource(http.url(QStringLiteral("/slow.png"))); // answered only later
        QCOMPARE(view.state(), ImageView::State::Loading);
        view.setSource(green);
        // The small local file may have loaded inside setSource() already, so the test only waits
        // when no signal has been seen yet.
        if (loaded.isEmpty())
            QVERIFY(loaded.wait(10000));
        QCOMPARE(view.state(), ImageView::State::Loaded);
        QCOMPARE(view.image().pixelColor(0, 0), QColor(Qt::green));

        // The older answer arrives and changes nothing.
        QVERIFY(http.waitForHeld());
        http.answerHeld();
        // The reply must have finished at the network level before the view's handling is checked.
        QVERIFY(replies.wait(10000));
        settle();
        // Still one load signal and still green: the stale answer was dropped.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(view.source(), green);
        QCOMPARE(view.image().pixelColor(0, 0), QColor(Qt::green));
        ImageView::setNetworkAccessManager(nullptr);

        // An empty source resets the view to Empty.
        view.setSource(QString());
        QCOMPARE(view.state(), ImageView::State::Empty);
    }

    // --- navigator -----------------------------------------------------------

    void navigatorPushReplaceResetPop()
    {
        auto *navigator = new Navigator(window());
        window()->layout()->addWidget(navigator);
        // QPointer clears itself when the page is deleted, which is how the test sees pages freed.
        QPointer<QWidget> a = new QLabel(QStringLiteral("a"));
        QPointer<QWidget> b = new QLabel(QStringLiteral("b"));
        QPointer<QWidget> c = new QLabel(QStringLiteral("c"));
        navigator->push(a);
        // pop() refuses to remove the only page and returns false.
        QVERIFY(!navigator->pop()); // the last screen stays
        navigator->push(b);
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->currentWidget(), b.data());
        // of() finds the navigator that holds a page.
        QCOMPARE(Navigator::of(b), navigator);

        // replace() swaps the top page: a, b becomes a, c.
        navigator->replace(c);
        QCOMPARE(navigator->pages(), (QList<QWidget *>{a, c}));
        QCOMPARE(navigator->currentWidget(), c.data());
        // The replaced page is deleted later, so DeferredDelete is flushed before checking that b
        // is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(b.isNull());

        QVERIFY(navigator->pop());
        QCOMPARE(navigator->top(), a.data());
        QCOMPARE(navigator->currentWidget(), a.data());

        QPointer<QWidget> d = new QLabel(QStringLiteral("d"));
        // "e" is pushed only to show that reset() also drops pages above the bottom one.
        navigator->push(new QLabel(QStringLiteral("e")));
        // reset() clears the whole stack and leaves d as the only page.
        navigator->reset(d);
        QCOMPARE(navigator->pages(), QList<QWidget *>{d});
        QVERIFY(!navigator->canPop());
        // Flushing deferred deletes removes a and c; d stays because it is still shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a.isNull());
        QVERIFY(c.isNull());
        QVERIFY(!d.isNull());
    }

    void navigatorPushForResult()
    {
        Navigator navigator;
        navigator.push(new QLabel(QStringLiteral("home")));
        auto *form = new QLabel(QStringLiteral("form"));
        // The task completes when this page is popped, with the value given to pop().
        QCoro::Task<QVariant> task = navigator.pushForResult(form);
        QCOMPARE(navigator.top(), static_cast<QWidget *>(form));
        QVERIFY(!task.isReady());
        // The value given to pop() becomes the task's result once settle() resumes the awaiting
        // coroutine.
        navigator.pop(QStringLiteral("saved"));
        settle();
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), QVariant(QStringLiteral("saved")));

        QCoro::Task<QVariant> replaced = navigator.pushForResult(new QLabel(QStringLiteral("x")));
        // A page removed by reset() rather than pop() completes its task with an invalid QVariant.
        navigator.reset(new QLabel(QStringLiteral("y")));
        settle();
        QVERIFY(replaced.isReady());
        QVERIFY(!QCoro::waitFor(replaced).isValid());
    }

    void nestedNavigators()
    {
        Navigator root;
        auto *shell = new QWidget;
        // The inner navigator lives inside a plain widget that is itself a page of root.
        auto *inner = new Navigator(shell);
        auto *page = new QLabel(QStringLiteral("page"));
        inner->push(page);
        root.push(shell);
        // of() gives the nearest enclosing navigator, while rootOf() walks out to the outermost
        // one.
        QCOMPARE(Navigator::of(page), inner);
        QCOMPARE(Navigator::rootOf(page), &root);
    }

    // --- picture of the kit -----------------------------------------------------

    void kitScreenshot()
    {
        // A stack-owned window separate from m_window, used only to render the kit to files.
        QWidget gallery;
        gallery.resize(900, 700);
        gallery.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&gallery);
        auto *card = new AppCard(QStringLiteral("Data Sampel"));
        auto *field = new LabeledTextField(QStringLiteral("Kode Sampel"), QStringLiteral("Masukkan kode"));
        // Setting an error right away shows the field in its invalid look in the picture.
        field->setLeadingIcon(AppIcons::Search);
        field->setErrorText(QStringLiteral("Kode sampel wajib diisi"));
        card->contentLayout()->addWidget(field);
        auto *dropdown = new DropdownField(QStringLiteral("Tanaman"), QStringLiteral("Pilih tanaman"));
        dropdown->setItems({{QStringLiteral("Padi - Lokal"), 1}});
        card->contentLayout()->addWidget(dropdown);
        auto *failing = new DropdownField(QStringLiteral("OPT Target"));
        // Puts the drop-down straight into its Failed look without a loader.
        failing->setFailed(QStringLiteral("Exception: Gagal ambil data secara online: timeout"));
        card->contentLayout()->addWidget(failing);
        auto *chips = new ChipRow;
        chips->setOptions(QStringList{QStringLiteral("Semua"), QStringLiteral("Pending"), QStringLiteral("Verified"),
                                      QStringLiteral("Need Revised")});
        chips->setSelectedIndex(1);
        card->contentLayout()->addWidget(chips);
        auto *badges = new QHBoxLayout;
        badges->addWidget(new StatusBadge(QStringLiteral("Pusat"), StatusBadge::Primary));
        badges->addWidget(new StatusBadge(QStringLiteral("Verified"), StatusBadge::Success));
        badges->addWidget(new StatusBadge(QStringLiteral("A1"), StatusBadge::Danger));
        badges->addStretch();
        card->contentLayout()->addLayout(badges);
        card->contentLayout()->addWidget(new SwitchRow(QStringLiteral("Notifikasi"), QStringLiteral("Terima pesan")));
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(new QPushButton(QStringLiteral("SIMPAN")));
        auto *outlined = new QPushButton(QStringLiteral("Batal"));
        outlined->setProperty("variant", "outlined");
        buttons->addWidget(outlined);
        auto *danger = new QPushButton(QStringLiteral("Hapus"));
        danger->setProperty("variant", "danger");
        buttons->addWidget(danger);
        card->contentLayout()->addLayout(buttons);
        layout->addWidget(new SectionTitle(QStringLiteral("Komponen")));
        layout->addWidget(card);
        layout->addStretch();
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        // Shown after exposure so the snack bar sits over the real window.
        SnackBar::show(&gallery, QStringLiteral("Data berhasil disimpan"), SnackBar::Success);
        QCoreApplication::processEvents();
        // The target directory comes from the screenshot macro.
        const QString dirPath = QStringLiteral(TORVELA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(dirPath));
        const QString path = dirPath + QStringLiteral("/widget_kit.png");
        QVERIFY(gallery.grab().save(path));
        // A file over 1000 bytes rules out an empty or failed grab.
        QVERIFY(QFileInfo(path).size() > 1000);

        AlertDialog *dialog = DialogHelper::openDeleteConfirmation(
            &gallery,
            QStringLiteral(
                "Are you sure you want to delete this sample record? All associated photos will also be deleted."),
            QStringLiteral("Delete Sample"));
        // With no animation and an explicit open(), the dialog is in its final place when grabbed.
        dialog->setAnimationDuration(0);
        dialog->open();
        QVERIFY(gallery.grab().save(dirPath + QStringLiteral("/delete_dialog.png")));
        // Closing the dialog before opening the sheet keeps each picture to one overlay.
        dialog->done();

        // Built directly rather than through present(), so no task is involved; done() closes it
        // after the grab.
        auto *sheet = new BottomSheet(&gallery, QStringLiteral("Pilih sumber foto"));
        sheet->contentLayout()->addWidget(new QPushButton(QStringLiteral("Kamera")));
        auto *gallerySource = new QPushButton(QStringLiteral("Galeri"));
        gallerySource->setProperty("variant", "outlined");
        sheet->contentLayout()->addWidget(gallerySource);
        sheet->setAnimationDuration(0);
        sheet->open();
        QVERIFY(gallery.grab().save(dirPath + QStringLiteral("/bottom_sheet.png")));
        sheet->done();
    }
};

// Creates the application object and runs the tests. The moc include that follows is needed
// because Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(UiCommonTest)
#include "test_ui_common.moc"
