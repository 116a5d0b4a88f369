// The photo grid as a widget of its own: filled from a roster, without a window around
// it and without a server (no photo is fetched).

#include "kiosk/PhotoGrid.h"

#include "employees/LocalPasses.h"
#include "employees/Roster.h"
#include "kiosk/logic/GridLoader.h"
#include "platform/Clock.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/DesignScaler.h"
#include "platform/widgets/PanelColour.h"
#include "platform/widgets/PictureBox.h"

#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests the photo grid widget on its own. Each test puts rows for a department into a TRoster,
// calls ShowDepartment, and reads the slots back by their object names: lblUser, imgMitarbeiter,
// panUser or lblWartet followed by the slot number. The id a slot carries is its picture box's
// Tag, and a hidden picture box counts as a slot not in use. The fixture pins the clock to kNow so
// that frame colours, which depend on a measurement's date, come out the same on every run. The
// Passes stub stands in for the passes recorded at the station.
const QString kDepartment = QStringLiteral("Montage");
const QDateTime kNow(QDate(2025, 3, 4), QTime(9, 30));
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

class Passes : public Employees::LocalPasses {
public:
    // An id in passed reports a pass one minute before kNow; any other id gets a null QDateTime,
    // meaning no pass at all.
    QDateTime LatestPass(int id) const override { return passed.contains(id) ? kNow.addSecs(-60) : QDateTime(); }
    bool Waiting(int id) const override { return waiting.contains(id); }
    QSet<int> passed;
    QSet<int> waiting;
};

EmployeeRow Row(int id, const QString &lastMeasured = QString())
{
    EmployeeRow row;
    row.Id = id;
    // The last name is padded to three digits, so id 100 gives "N100", and together with Vorname
    // "V" the slot's label reads "N100 V".
    row.Nachname = QStringLiteral("N%1").arg(id, 3, 10, QLatin1Char('0'));
    row.Vorname = QStringLiteral("V");
    row.DatumEsdMessung = lastMeasured;
    return row;
}

QList<EmployeeRow> Rows(int count)
{
    QList<EmployeeRow> rows;
    for (int i = 0; i < count; ++i)
        rows << Row(100 + i);
    return rows;
}

class PhotoGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is fixed here and reset in TearDown, so a date that counts as today in one
        // test does not leak into the next.
        Clock::SetFixedForTesting(kNow);
        placeholder = QImage(20, 25, QImage::Format_RGB32);
        placeholder.fill(Qt::gray);
        grid.SetPlaceholder(placeholder);
        grid.UseServices(&roster, nullptr, &passes);
    }
    void TearDown() override { Clock::ResetForTesting(); }

    QLabel *name(int n) { return FindControl<QLabel>(&grid, QStringLiteral("lblUser%1").arg(n)); }
    TPictureBox *image(int n) { return FindControl<TPictureBox>(&grid, QStringLiteral("imgMitarbeiter%1").arg(n)); }
    QWidget *frame(int n) { return FindControl(&grid, QStringLiteral("panUser%1").arg(n)); }
    QWidget *waiting(int n) { return FindControl(&grid, QStringLiteral("lblWartet%1").arg(n)); }
    // The ids the slots in use carry, in slot order.
    QList<int> shown()
    {
        QList<int> ids;
        // The loop walks all SlotCount slots rather than only the first few, so a slot left filled
        // past the end of the list would show up in the result.
        for (int n = 1; n <= TPhotoGrid::SlotCount; ++n) {
            if (!image(n)->isHidden())
                ids << image(n)->Tag;
        }
        return ids;
    }
    static QList<int> ids(int first, int count)
    {
        QList<int> list;
        for (int i = 0; i < count; ++i)
            list << first + i;
        return list;
    }

    TDesignScaler scaler{QSize(1920, 1093)};
    TGridLoader loader;
    TRoster roster;
    Passes passes;
    QImage placeholder;
    TPhotoGrid grid{scaler, loader, nullptr};
};

TEST_F(PhotoGridTest, ADepartmentOfMoreThan24IsShownInPagesAndNobodyStaysOnASlotOfTheLastPage)
{
    roster.SetDepartment(kDepartment, Rows(30));
    QSignalSpy pages(&grid, &TPhotoGrid::pageChanged);
    grid.ShowDepartment(kDepartment);
    // With 30 rows and 24 slots, page one shows 100 to 123 and page two shows the remaining six,
    // 124 to 129.
    EXPECT_EQ(shown(), ids(100, 24));
    EXPECT_EQ(grid.Pages().PageCount(), 2);
    EXPECT_FALSE(grid.PreviousPage());

    EXPECT_TRUE(grid.NextPage());
    EXPECT_EQ(shown(), ids(124, 6));
    EXPECT_TRUE(name(7)->isHidden());
    EXPECT_EQ(image(7)->Tag, 0);
    EXPECT_FALSE(grid.NextPage());
    EXPECT_EQ(pages.count(), 2);

    // The list shrinks to one page: the grid keeps to the last page there is.
    roster.SetDepartment(kDepartment, Rows(10));
    // With only 10 rows, page two no longer exists.
    grid.ShowDepartment(kDepartment);
    EXPECT_EQ(grid.Pages().Page(), 0);
    EXPECT_EQ(shown(), ids(100, 10));
    EXPECT_EQ(name(1)->text(), QStringLiteral("N100 V"));
}

TEST_F(PhotoGridTest, ADepartmentNotListedYetLeavesTheSlotsAsTheyAre)
{
    roster.SetDepartment(kDepartment, Rows(3));
    grid.ShowDepartment(kDepartment);
    // "Lager" was never put into the roster, so the grid keeps the slots it already had.
    grid.ShowDepartment(QStringLiteral("Lager"));
    EXPECT_EQ(shown(), ids(100, 3));

    grid.Clear();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(image(1)->Tag, 0);
    EXPECT_EQ(image(1)->Picture(), placeholder);  // emptying keeps the picture
}

TEST_F(PhotoGridTest, AnEmployeeTheSearchDoesNotFindOnceGetsNoSlotContentButANotice)
{
    QList<EmployeeRow> rows = Rows(3);
    // Two contact matches mark row 101 as not uniquely found. Its slot stays empty and its frame
    // hidden, while 102 remains in slot 3.
    rows[1].ContactMatches = 2;
    roster.SetDepartment(kDepartment, rows);
    QSignalSpy notices(&grid, &TPhotoGrid::noticesChanged);
    grid.ShowDepartment(kDepartment);
    EXPECT_EQ(shown(), (QList<int>{100, 102}));
    EXPECT_TRUE(frame(2)->isHidden());
    EXPECT_EQ(grid.Notices(), QStringList{QStringLiteral("Mitarbeiter 101 ist nicht eindeutig in der Datenbank zu finden.")});
    EXPECT_EQ(notices.count(), 1);

    // Another department's load tells nothing of the earlier one.
    roster.SetDepartment(QStringLiteral("Lager"), Rows(1));
    grid.ShowDepartment(QStringLiteral("Lager"));
    EXPECT_TRUE(grid.Notices().isEmpty());
}

TEST_F(PhotoGridTest, FramesFollowTheDatabaseAndThePassesOnlyTheStationKnows)
{
    // "today" is one hour before kNow and "yesterday" a full day before, written in the text
    // format DatumEsdMessung holds. Today gives a green frame, yesterday a red one.
    const QString today = kNow.addSecs(-3600).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    const QString yesterday = kNow.addDays(-1).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    roster.SetDepartment(kDepartment, {Row(100, today), Row(101, yesterday), Row(102, yesterday)});
    grid.ShowDepartment(kDepartment);
    EXPECT_EQ(PanelColour(frame(1)), kGreen);
    EXPECT_EQ(PanelColour(frame(2)), kRed);
    EXPECT_EQ(PanelColour(frame(3)), kRed);
    EXPECT_TRUE(waiting(3)->isHidden());

    // A pass recorded here and still on its way: green at once, marked as waiting.
    passes.passed << 102;
    passes.waiting << 102;
    // RefreshFrames reads the passes again without reloading the department, so slot 3 turns green
    // from the station's own pass.
    grid.RefreshFrames();
    EXPECT_EQ(PanelColour(frame(3)), kGreen);
    EXPECT_FALSE(waiting(3)->isHidden());
    EXPECT_TRUE(waiting(1)->isHidden());

    passes.waiting.clear();
    grid.RefreshFrames();
    EXPECT_TRUE(waiting(3)->isHidden());
}

TEST_F(PhotoGridTest, ATapOnAPhotoReportsTheImageWithItsEmployee)
{
    roster.SetDepartment(kDepartment, Rows(5));
    grid.ShowDepartment(kDepartment);
    // The grid is sized, shown and scaled before the click, so the click lands on a visible
    // picture box. Slot 4 holds the fourth row, id 103.
    grid.resize(1920, 900);
    grid.show();
    scaler.Apply(&grid);
    QList<int> tapped;
    QObject::connect(&grid, &TPhotoGrid::photoTapped, [&tapped](TPictureBox *image) { tapped << image->Tag; });
    QTest::mouseClick(image(4), Qt::LeftButton);
    EXPECT_EQ(tapped, QList<int>{103});
}

}  // namespace
