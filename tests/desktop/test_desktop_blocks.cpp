// The shared building blocks of the desktop pages: page frame, slide panel,
// data table, and the two static pages built only from them.
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/layout/desktop_wrap_layout.h"
#include "ui/desktop/pages/help_support_desktop_page.h"
#include "ui/desktop/pages/privacy_policy_desktop_page.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/desktop/widgets/desktop_table_model.h"
#include "ui/desktop/widgets/desktop_text.h"
#include "ui/theme/app_theme.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <QCoroTask>

// Each private slot is a Qt Test case, run in the order declared. A slot ending in _data supplies
// rows for the slot of the same name without the suffix. initTestCase runs once, before all of
// them.
class DesktopBlocksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The theme is applied to the whole application before any widget is built. Sizes and styles
    // measured later, such as row heights, tile widths and colours, are therefore the themed ones.
    void initTestCase() { AppTheme::apply(*qApp); }

    void scaffold_showsTitleSubtitleActionsInOrder();
    void scaffold_withoutActionsHidesTheActionBox();

    void slidePanel_slidesInFromTheRightEdge();
    // Gives one row for each way of closing: a click on the dimmed area, the close button, and the
    // Escape key. The "how" column selects the action in the test.
    void slidePanel_closesOnDimmedAreaAndCloseButton_data();
    void slidePanel_closesOnDimmedAreaAndCloseButton();
    void slidePanel_contentClosesItsPanelWithAValue();
    void slidePanel_followsWindowResize();

    void table_withoutRowsShowsOnlyTheEmptyText();
    void table_filterHidesRowsAndShowsEmptyWhenNothingMatches();
    void table_isAtLeastAsWideAsItsSpaceAndScrollsWhenWider();
    void table_rowHeightStaysWithinBounds();
    void table_clickReportsTheSourceRow();
    void table_modelPassesTheModelTester();
    void table_hundredThousandRows();

    void text_elideLinesCutsAfterTwoLines();

    void help_listsTenMembersWithTheirRoles();
    void help_entryWithoutImageShowsThePersonIcon();
    void help_tilesKeepTheirWidthAndWrapInANarrowWindow();
    void privacy_showsTheSectionsInOrder();

    void icons_everyGlyphLoads();
};

void DesktopBlocksTest::scaffold_showsTitleSubtitleActionsInOrder()
{
    // The buttons and the body are created without a parent and handed to the scaffold. The test
    // keeps only raw pointers and reads them while the page is alive.
    auto *first = new QPushButton(QStringLiteral("Satu"));
    auto *second = new QPushButton(QStringLiteral("Dua"));
    auto *body = new QLabel(QStringLiteral("isi"));
    DesktopPageScaffold page(QStringLiteral("Judul"), QStringLiteral("Sub judul"), {first, second}, body);
    page.resize(900, 600);
    page.show();
    // Geometry is only settled once the window is exposed, so every position check below waits for
    // this first.
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Judul"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageSubtitle"))->text(), QStringLiteral("Sub judul"));
    auto *actions = page.findChild<QWidget *>(QStringLiteral("pageActions"));
    QVERIFY(actions->isVisible());
    // The scaffold moves the given buttons into its action box, which becomes their parent.
    QCOMPARE(first->parentWidget(), actions);
    // Buttons keep the order of the list: the first one given stands to the left of the second.
    QVERIFY(first->x() < second->x());
    // The actions stand at the right of the header, the body fills the rest.
    QVERIFY(actions->mapTo(&page, QPoint()).x() > page.width() / 2);
    QCOMPARE(page.body(), body);
    QVERIFY(body->isVisible());
    // The body's top edge, mapped into page coordinates, lies below the subtitle's top edge.
    QVERIFY(body->mapTo(&page, QPoint()).y() > page.findChild<QLabel *>(QStringLiteral("pageSubtitle"))->y());
}

void DesktopBlocksTest::scaffold_withoutActionsHidesTheActionBox()
{
    // An empty action list, with a bare widget as the body.
    DesktopPageScaffold page(QStringLiteral("A"), QStringLiteral("B"), {}, new QWidget);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The action box still exists, since findChild finds it, but it is hidden rather than removed.
    QVERIFY(!page.findChild<QWidget *>(QStringLiteral("pageActions"))->isVisible());
}

void DesktopBlocksTest::slidePanel_slidesInFromTheRightEdge()
{
    QWidget window;
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *child = new QLabel(QStringLiteral("detail"));
    // Opens a 560-wide panel on the window and returns it. The panel becomes a child of the window
    // and covers it entirely; its sheet is the part that slides.
    DesktopSlidePanel *panel = DesktopSlidePanel::open(&window, QStringLiteral("Detail Sampling"), child, 560);
    QCOMPARE(panel->parentWidget(), &window);
    // The overlay takes the window's whole rect. The area that the sheet does not cover is the
    // dimmed area.
    QCOMPARE(panel->geometry(), window.rect());
    // It starts from one panel width off-screen and comes to rest flush with
    // the right edge, full height.
    QVERIFY(panel->sheet()->x() > window.width() - 560 / 2);
    // At rest the sheet sits at x = 1200 - 560 = 640, from top to bottom of the 700-high window.
    const QRect inPlace(1200 - 560, 0, 560, 700);
    // qWaitFor polls, processing events, until the slide animation has put the sheet exactly on
    // that rect, or the default timeout fails the check.
    QVERIFY(QTest::qWaitFor([&] { return panel->sheet()->geometry() == inPlace; }));
    QCOMPARE(panel->findChild<QLabel *>(QStringLiteral("slidePanelTitle"))->text(), QStringLiteral("Detail Sampling"));
    QCOMPARE(panel->findChild<QToolButton *>(QStringLiteral("slidePanelClose"))->toolTip(), QStringLiteral("Tutup"));
    QVERIFY(child->isVisible());
    // DesktopSlidePanel::of finds the panel again from a widget inside it.
    QCOMPARE(DesktopSlidePanel::of(child), panel);
    // The opened panel is now the window's top layer. Content uses this lookup to close its panel
    // (see slidePanel_contentClosesItsPanelWithAValue).
    QCOMPARE(ModalOverlay::topmost(&window), panel);

    // It leaves the same way: back off the right edge, then it is gone.
    QPointer<DesktopSlidePanel> guard(panel);
    int lastX = panel->sheet()->x();
    bool movedRight = false;
    panel->done();
    // Each poll records whether the sheet's x has grown since the previous poll, then stores the
    // new x. Polling ends only when the panel has been deleted.
    QVERIFY(QTest::qWaitFor([&] {
        if (guard && guard->sheet()->x() > lastX)
            movedRight = true;
        if (guard)
            lastX = guard->sheet()->x();
        return guard.isNull();
    }));
    // At least one poll saw the sheet move right before it was deleted, so it slid out and did not
    // simply vanish.
    QVERIFY(movedRight);
    // Once the panel is gone, the window has no overlay left.
    QCOMPARE(ModalOverlay::topmost(&window), nullptr);
}

void DesktopBlocksTest::slidePanel_closesOnDimmedAreaAndCloseButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click on the dimmed area") << QStringLiteral("outside");
    QTest::newRow("close button") << QStringLiteral("button");
    QTest::newRow("escape key") << QStringLiteral("escape");
}

void DesktopBlocksTest::slidePanel_closesOnDimmedAreaAndCloseButton()
{
    QFETCH(QString, how);
    QWidget window;
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    DesktopSlidePanel *panel = DesktopSlidePanel::open(&window, QStringLiteral("Panel"), new QWidget, 480);
    // Waits until the 480-wide sheet rests at x = 520, so the clicks below hit a still target.
    QVERIFY(QTest::qWaitFor([&] { return panel->sheet()->x() == 1000 - 480; }));
    QPointer<DesktopSlidePanel> guard(panel);
    // Each emission of finished carries the panel's result as its first argument.
    QSignalSpy closed(panel, &ModalOverlay::finished);

    // A click inside the sheet does not close it.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(1000 - 240, 300));
    // The point (760, 300) is the middle of the sheet, which spans x = 520 to 1000. No finished
    // signal may be emitted.
    QCOMPARE(closed.count(), 0);

    // x = 100 lies in the dimmed area, left of the sheet.
    if (how == QLatin1String("outside"))
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 300));
    else if (how == QLatin1String("button"))
        QTest::mouseClick(panel->findChild<QToolButton *>(QStringLiteral("slidePanelClose")), Qt::LeftButton);
    else
        QTest::keyClick(panel, Qt::Key_Escape);
    // Whichever way was used, finished fires exactly once, and synchronously.
    QCOMPARE(closed.count(), 1);
    // Closing this way, rather than through done(value), yields an invalid QVariant.
    QVERIFY(!closed.first().first().isValid()); // closed without a value
    // The panel is deleted some time after finished, once it has slid out, so the test polls until
    // it is gone.
    QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }));
}

void DesktopBlocksTest::slidePanel_contentClosesItsPanelWithAValue()
{
    QWidget window;
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *save = new QPushButton(QStringLiteral("Simpan"));
    // The coroutine writes result and done. The test reads them once done turns true.
    QVariant result;
    bool done = false;
    // The coroutine's lambda must outlive its run: it holds the captures.
    auto wait = [&]() -> QCoro::Task<void> {
        result = co_await DesktopSlidePanel::show(&window, QStringLiteral("Form"), save, 520);
        done = true;
    };
    // Calling the lambda starts the coroutine, which runs until its first co_await suspends. The
    // returned task is kept alive until the end of the test.
    auto task = wait();
    // Content closes its panel by closing the top layer of the window.
    QObject::connect(save, &QPushButton::clicked, save, [save] { ModalOverlay::topmost(save)->done(42); });
    // Waits until the button is shown and its left edge, in window coordinates, is at or past 1000
    // - 520 = 480. That is where the sheet rests, so the click lands on a button that is in place.
    QVERIFY(QTest::qWaitFor([&] { return save->isVisible() && save->mapTo(&window, QPoint()).x() >= 1000 - 520; }));
    QTest::mouseClick(save, Qt::LeftButton);
    // done turns true only after the co_await has resumed with the panel's result.
    QVERIFY(QTest::qWaitFor([&] { return done; }));
    // The 42 passed to done() is exactly what co_await DesktopSlidePanel::show yields.
    QCOMPARE(result.toInt(), 42);
}

void DesktopBlocksTest::slidePanel_followsWindowResize()
{
    QWidget window;
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DesktopSlidePanel *panel = DesktopSlidePanel::open(&window, QStringLiteral("Panel"), new QWidget, 480);
    QVERIFY(QTest::qWaitFor([&] { return panel->sheet()->x() == 1000 - 480; }));
    window.resize(1300, 800);
    // Both checks use QCOMPARE without waiting: the overlay and its sheet follow the window resize
    // at once.
    QCOMPARE(panel->geometry(), QRect(0, 0, 1300, 800));
    // The sheet keeps its 480 width and moves to x = 1300 - 480 = 820, at the new full height of
    // 800.
    QCOMPARE(panel->sheet()->geometry(), QRect(1300 - 480, 0, 480, 800));
    // Starts closing the panel before the test ends.
    panel->done();
}

void DesktopBlocksTest::table_withoutRowsShowsOnlyTheEmptyText()
{
    // Two headings but no rows: the table must show its empty text instead of a header with
    // nothing under it.
    DesktopDataTable table({QStringLiteral("Kode"), QStringLiteral("Provinsi")}, {});
    table.resize(600, 400);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    auto *empty = table.findChild<QLabel *>(QStringLiteral("dataTableEmpty"));
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("Tidak ada data"));
    // Tested with &, because the label's alignment may carry more flags than AlignCenter.
    QVERIFY(empty->alignment() & Qt::AlignCenter);
    // No headings: the view (and its header) is not shown at all.
    QVERIFY(!table.view()->isVisible());
    QVERIFY(!table.view()->horizontalHeader()->isVisible());
    // isShowingEmptyState agrees with what is visible.
    QVERIFY(table.isShowingEmptyState());

    // Giving one row switches the table from the empty text to the view straight away, without
    // waiting for events.
    table.setRows({{QStringLiteral("A-1"), QStringLiteral("Bali")}});
    QVERIFY(table.view()->isVisible());
    QVERIFY(!empty->isVisible());
    QVERIFY(table.view()->horizontalHeader()->isVisible());
}

void DesktopBlocksTest::table_filterHidesRowsAndShowsEmptyWhenNothingMatches()
{
    DesktopDataTable table({QStringLiteral("Kode"), QStringLiteral("Provinsi")},
                           {{QStringLiteral("A-1"), QStringLiteral("Bali")},
                            {QStringLiteral("A-2"), QStringLiteral("Jawa Barat")},
                            {QStringLiteral("B-1"), QStringLiteral("Bali Utara")}});
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // The tester watches the proxy through every filter change below. In QtTest mode, any model
    // rule it finds broken fails this test.
    QAbstractItemModelTester tester(table.proxyModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    struct Case {
        QString text;
        int column;
        int rows;
    };
    // Worked through: "bali" in any column matches "Bali" and "Bali Utara" → 2. "a-" in column 0
    // matches A-1 and A-2 → 2. In column 1 it matches nothing → 0. "zzz" → 0. An empty text clears
    // the filter → all 3.
    const Case cases[] = {
        {QStringLiteral("bali"), -1, 2},                               // any column, case ignored
        {QStringLiteral("a-"), 0, 2},    {QStringLiteral("a-"), 1, 0}, // only the given column
        {QStringLiteral("zzz"), -1, 0},  {QString(), -1, 3},
    };
    for (const Case &c : cases) {
        table.setFilterText(c.text, c.column);
        QCOMPARE(table.visibleRowCount(), c.rows);
        // The empty text is shown exactly when no row passes the filter.
        QCOMPARE(table.isShowingEmptyState(), c.rows == 0);
    }
    // Filtering never changes the page's rows.
    QCOMPARE(table.sourceModel()->rowCount(), 3);
}

void DesktopBlocksTest::table_isAtLeastAsWideAsItsSpaceAndScrollsWhenWider()
{
    // Three short columns are narrower than 900, so the header must stretch to fill the viewport.
    DesktopDataTable table({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {{1, 2, 3}, {4, 5, 6}});
    table.resize(900, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QHeaderView *header = table.view()->horizontalHeader();
    // The wait lets the header finish stretching. The exact comparison that follows then proves no
    // extra width was added, so no horizontal scroll bar appears.
    QVERIFY(QTest::qWaitFor([&] { return header->length() >= table.view()->viewport()->width(); }));
    QCOMPARE(header->length(), table.view()->viewport()->width());
    QVERIFY(!table.view()->horizontalScrollBar()->isVisible());

    QStringList many;
    QVariantList row;
    // Fourteen long headings and cells, together far wider than the 900-wide table.
    for (int i = 0; i < 14; ++i) {
        many << QStringLiteral("Kolom yang cukup panjang %1").arg(i);
        row << QStringLiteral("nilai sel yang juga panjang %1").arg(i);
    }
    table.setColumns(many);
    table.setRows({row});
    // A horizontal scroll range above zero means the columns overflow the viewport instead of
    // being squeezed into it.
    QVERIFY(QTest::qWaitFor([&] { return table.view()->horizontalScrollBar()->maximum() > 0; }));
    QVERIFY(header->length() > table.view()->viewport()->width());
}

void DesktopBlocksTest::table_rowHeightStaysWithinBounds()
{
    DesktopDataTable table;
    // A table built with no arguments starts with rows 52 high.
    QCOMPARE(table.rowHeight(), 52);
    // Asked → kept, with the height clamped to 52..72: 10 → 52, 60 → 60, 200 → 72.
    const std::pair<int, int> cases[] = {{10, 52}, {60, 60}, {200, 72}};
    for (auto [asked, got] : cases) {
        table.setRowHeight(asked);
        QCOMPARE(table.rowHeight(), got);
    }
}

void DesktopBlocksTest::table_clickReportsTheSourceRow()
{
    DesktopDataTable table({QStringLiteral("Nama")},
                           {{QStringLiteral("satu")}, {QStringLiteral("dua")}, {QStringLiteral("tiga")}});
    table.resize(400, 400);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Filtering on "ti", in any column, leaves only "tiga". That is source row 2, shown as proxy
    // row 0.
    table.setFilterText(QStringLiteral("ti"));
    QSignalSpy clicked(&table, &DesktopDataTable::rowClicked);
    // The cell rect is taken from the proxy index, because the view shows the proxy.
    const QRect cell = table.view()->visualRect(table.proxyModel()->index(0, 0));
    QTest::mouseClick(table.view()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(clicked.count(), 1);
    // The signal reports the source row, 2, not the row position 0 that was clicked.
    QCOMPARE(clicked.first().first().toInt(), 2);
}

void DesktopBlocksTest::table_modelPassesTheModelTester()
{
    DesktopTableModel model;
    // The tester is attached before any change, so it checks the signals sent by setColumns and by
    // both setRows calls.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns({QStringLiteral("A"), QStringLiteral("B")});
    // The second row holds one value for two columns.
    model.setRows({{1, 2}, {3}});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1, 1)), QVariant()); // short row: empty cell
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("B"));
    // An empty list empties the model; the tester checks the removal too.
    model.setRows({});
    QCOMPARE(model.rowCount(), 0);
}

void DesktopBlocksTest::table_hundredThousandRows()
{
    constexpr int Rows = 100000;
    QList<QVariantList> rows;
    rows.reserve(Rows);
    // Builds 100000 rows of three columns. The code is i padded to eight digits, the province
    // cycles through 38 names, and a row whose i is divisible by 7 reads "Positif".
    for (int i = 0; i < Rows; ++i)
        rows.append({QStringLiteral("%1-KAB-TAN-%2").arg(i, 8, 10, QLatin1Char('0')).arg(i % 1000),
                     QStringLiteral("Provinsi %1").arg(i % 38),
                     i % 7 == 0 ? QStringLiteral("Positif") : QStringLiteral("Negatif")});
    // The table is shown empty first, so the timed load below is the load into a view already on
    // screen.
    DesktopDataTable table;
    table.resize(1000, 700);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    QElapsedTimer timer;
    timer.start();
    table.setColumns({QStringLiteral("Kode"), QStringLiteral("Provinsi"), QStringLiteral("Hasil")});
    table.setRows(rows);
    // Processing events here lets queued layout and updates run, so they count towards the load
    // time.
    QCoreApplication::processEvents();
    const qint64 load = timer.restart();
    table.view()->scrollToBottom();
    // repaint paints at once, so the scroll timing includes the paint of the last rows.
    table.view()->repaint();
    const qint64 scroll = timer.restart();
    // Filters on column 2 only. "positif" matches "Positif" because case is ignored.
    table.setFilterText(QStringLiteral("positif"), 2);
    QCoreApplication::processEvents();
    const qint64 filter = timer.restart();
    // The timings are only logged. Nothing below asserts a time limit.
    qInfo("100000 rows: load %lld ms, scroll to end %lld ms, filter %lld ms", load, scroll, filter);

    QCOMPARE(table.sourceModel()->rowCount(), Rows);
    // i % 7 == 0 for i in 0..99999 holds for 14286 values. (100000 + 6) / 7 = 14286, the
    // rounded-up quotient.
    QCOMPARE(table.visibleRowCount(), (Rows + 6) / 7);
    // Rows keep one fixed height: the view never measures 100,000 rows.
    QCOMPARE(table.view()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void DesktopBlocksTest::text_elideLinesCutsAfterTwoLines()
{
    QFont font;
    font.setPixelSize(12);
    const QString shortText = QStringLiteral("Analisis data");
    // Text that fits in 176 px, in a 12 px font, is returned unchanged.
    QCOMPARE(DesktopText::elideLines(shortText, font, 176, 2), shortText);

    const QString longText = QStringLiteral("Koordinasi surveilans lapangan, pengujian laboratorium, analisis data "
                                            "sebaran dan penyusunan laporan tahunan untuk seluruh wilayah");
    const QString cut = DesktopText::elideLines(longText, font, 176, 2);
    // elideLines joins its lines with '\n', so splitting on it gives the lines.
    const QStringList lines = cut.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    // QChar(0x2026) is the ellipsis character that marks the cut.
    QVERIFY(lines.last().endsWith(QChar(0x2026)));
    const QFontMetrics metrics(font);
    // Each line is measured with the same font and must fit in 176 px, the ellipsis included.
    for (const QString &line : lines)
        QVERIFY(metrics.horizontalAdvance(line) <= 176);
}

void DesktopBlocksTest::help_listsTenMembersWithTheirRoles()
{
    HelpSupportDesktopPage page;
    page.resize(1100, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Help & Support"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageSubtitle"))->text(),
             QStringLiteral("Tim pengembang TORVELA"));
    // The help page has no actions, so the scaffold hides its action box.
    QVERIFY(!page.findChild<QWidget *>(QStringLiteral("pageActions"))->isVisible());
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("teamTitle"))->text(), QStringLiteral("Tim Pengembang TORVELA"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("teamTagline"))->text(),
             QStringLiteral("Dedikasi untuk pemantauan OPTK Nasional yang lebih baik."));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("footerText"))->text(),
             QStringLiteral("Dibuat dengan semangat oleh Tim TORVELA"));

    // The roles are compared in the order that findChildren returns the tiles.
    const auto tiles = page.findChildren<QWidget *>(QStringLiteral("memberTile"));
    QCOMPARE(tiles.size(), 10);
    QStringList roles;
    for (QWidget *tile : tiles)
        roles << tile->findChild<QLabel *>(QStringLiteral("memberRole"))->text();
    // Expected: one "Ketua Tim", eight "Deputi KT", one "Apps Developer", which makes ten.
    QStringList expected{QStringLiteral("Ketua Tim")};
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("Deputi KT");
    expected << QStringLiteral("Apps Developer");
    QCOMPARE(roles, expected);
    // Every member's description, split on single spaces, has one to three words.
    for (const QVariantMap &member : HelpSupportDesktopPage::members()) {
        const QStringList words = member.value(QStringLiteral("desc")).toString().split(QLatin1Char(' '));
        QVERIFY(words.size() >= 1 && words.size() <= 3);
    }
}

void DesktopBlocksTest::help_entryWithoutImageShowsThePersonIcon()
{
    struct Case {
        const char *name;
        QString image;
        bool placeholder;
    };
    // Three cases: no image path, a resource path that fails to load, and a readable image.
    const Case cases[] = {
        {"no image", QString(), true},
        {"unreadable image", QStringLiteral(":/assets/images/missing.png"), true},
        {"portrait", QStringLiteral(":/assets/images/login_logo.png"), false},
    };
    for (const Case &c : cases) {
        QVariantMap member{{QStringLiteral("name"), QStringLiteral("Nama")},
                           {QStringLiteral("role"), QStringLiteral("Deputi KT")},
                           {QStringLiteral("desc"), QStringLiteral("Analisis data")},
                           {QStringLiteral("image"), c.image}};
        // The tile is built on its own, outside any page. unique_ptr deletes it at the end of each
        // pass.
        std::unique_ptr<QWidget> tile(HelpSupportDesktopPage::buildMemberTile(member));
        auto *portrait = tile->findChild<QLabel *>(QStringLiteral("memberPortrait"));
        // The portrait's "placeholder" property is true exactly when the icon replaces a missing
        // or unreadable image.
        QVERIFY2(portrait->property("placeholder").toBool() == c.placeholder, c.name);
        // The label always carries a pixmap, whether it is the portrait or the person icon.
        QVERIFY2(!portrait->pixmap().isNull(), c.name);
    }
}

void DesktopBlocksTest::help_tilesKeepTheirWidthAndWrapInANarrowWindow()
{
    HelpSupportDesktopPage page;
    page.resize(1200, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *tilesBox = page.findChild<QWidget *>(QStringLiteral("memberTiles"));
    // The cast relies on the tiles box being laid out by a DesktopWrapLayout.
    auto *wrap = static_cast<DesktopWrapLayout *>(tilesBox->layout());
    // rowCountForWidth gives the number of tile rows the layout would use at the box's current
    // width.
    const int wideRows = wrap->rowCountForWidth(tilesBox->width());

    page.resize(520, 900);
    // The box narrows only once the layout has handled the resize, so the test polls for it.
    QVERIFY(QTest::qWaitFor([&] { return tilesBox->width() < 520; }));
    const int narrowRows = wrap->rowCountForWidth(tilesBox->width());
    QVERIFY2(narrowRows > wideRows, qPrintable(QStringLiteral("%1 vs %2").arg(narrowRows).arg(wideRows)));
    QCOMPARE(narrowRows, 5); // two tiles of 200 a row
    // Tiles keep their width of 200 in the narrow window; they wrap instead of shrinking.
    for (QWidget *tile : page.findChildren<QWidget *>(QStringLiteral("memberTile")))
        QCOMPARE(tile->width(), 200);

    // A long description: two lines at most, the rest cut with an ellipsis.
    QVariantMap member{{QStringLiteral("name"), QStringLiteral("Nama")},
                       {QStringLiteral("role"), QStringLiteral("Deputi KT")},
                       {QStringLiteral("desc"), QString(QStringLiteral("Koordinasi surveilans lapangan ")).repeated(6)},
                       {QStringLiteral("image"), QString()}};
    // The description phrase, repeated six times, runs far past two lines in a 200-wide tile.
    std::unique_ptr<QWidget> tile(HelpSupportDesktopPage::buildMemberTile(member));
    const QString shown = tile->findChild<QLabel *>(QStringLiteral("memberDesc"))->text();
    // Exactly one '\n' means two lines.
    QCOMPARE(shown.count(QLatin1Char('\n')), 1);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // A long description does not widen the tile.
    QCOMPARE(tile->width(), 200);
}

void DesktopBlocksTest::privacy_showsTheSectionsInOrder()
{
    PrivacyPolicyDesktopPage page;
    page.resize(1000, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Kebijakan Privasi"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("pageSubtitle"))->text(),
             QStringLiteral("Privasi dan keamanan data TORVELA"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("privacyHeading"))->text(),
             QStringLiteral("Kebijakan Privasi TORVELA"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("privacyUpdated"))->text(),
             QStringLiteral("Terakhir diperbarui: 04 Maret 2026"));

    const auto titles = page.findChildren<QLabel *>(QStringLiteral("privacySectionTitle"));
    const auto bodies = page.findChildren<QLabel *>(QStringLiteral("privacySectionBody"));
    // The four titles and four bodies are paired by index below.
    QCOMPARE(titles.size(), 4);
    QCOMPARE(bodies.size(), 4);
    const QStringList expectedTitles{QStringLiteral("1. Informasi yang Kami Kumpulkan"),
                                     QStringLiteral("2. Penggunaan Informasi"), QStringLiteral("3. Keamanan Data"),
                                     QStringLiteral("4. Hak Pengguna")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(titles[i]->text(), expectedTitles[i]);
        // Each title sits above its own body and below the previous title.
        QVERIFY(titles[i]->y() < bodies[i]->y());
        // Body text is justified; the check uses & because other alignment flags may be set too.
        QVERIFY(bodies[i]->alignment() & Qt::AlignJustify);
        if (i > 0)
            QVERIFY(titles[i - 1]->y() < titles[i]->y());
    }
    QVERIFY(bodies[3]->text().startsWith(QStringLiteral("Pengguna berhak mengubah informasi profil")));
    auto *closing = page.findChild<QLabel *>(QStringLiteral("privacyClosing"));
    QVERIFY(closing->text().startsWith(QStringLiteral("Dengan menggunakan aplikasi TORVELA")));
    // The closing paragraph is set in italic through its style sheet.
    QVERIFY(closing->styleSheet().contains(QStringLiteral("italic")));
    // The column is at most 720 wide, centred on the page.
    auto *heading = page.findChild<QLabel *>(QStringLiteral("privacyHeading"));
    QVERIFY(heading->parentWidget()->width() <= 720);
    // Compares the margin left of the text column with the margin right of it, both in page
    // coordinates.
    const int left = heading->parentWidget()->mapTo(&page, QPoint()).x();
    const int right = page.width() - left - heading->parentWidget()->width();
    QVERIFY(qAbs(left - right) <= 16); // the scroll bar may take a few pixels
}

void DesktopBlocksTest::icons_everyGlyphLoads()
{
    // Six glyph names, each checked below for existence and for drawing.
    const QStringList names{QStringLiteral("dashboard"), QStringLiteral("person"), QStringLiteral("group"),
                            QStringLiteral("heart"),     QStringLiteral("sync"),   QStringLiteral("bell")};
    for (const QString &name : names) {
        QVERIFY2(DesktopIcons::exists(name), qPrintable(name));
        // Each glyph is drawn at 24 px in red.
        const QImage image = DesktopIcons::pixmap(name, Qt::red, 24).toImage();
        QVERIFY(!image.isNull());
        // Drawn in the colour asked for.
        bool red = false;
        // The scan stops at the first pixel that is both strongly red and nearly opaque.
        for (int y = 0; y < image.height() && !red; ++y)
            for (int x = 0; x < image.width() && !red; ++x)
                red = QColor(image.pixel(x, y)).red() > 200 && qAlpha(image.pixel(x, y)) > 200;
        QVERIFY2(red, qPrintable(name));
    }
    // For an unknown name, exists returns false and pixmap returns a null pixmap.
    QVERIFY(!DesktopIcons::exists(QStringLiteral("no_such_icon")));
    QVERIFY(DesktopIcons::pixmap(QStringLiteral("no_such_icon"), Qt::red).isNull());
}

QTEST_MAIN(DesktopBlocksTest)
#include "test_desktop_blocks.moc"
