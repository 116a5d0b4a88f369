#include "kiosk/PhotoGrid.h"

#include "employees/LocalPasses.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "kiosk/logic/FrameColour.h"
#include "kiosk/logic/GridLoader.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/StationLog.h"
#include "platform/widgets/DesignScaler.h"
#include "platform/widgets/PanelColour.h"
#include "platform/widgets/PictureBox.h"

#include <QEvent>
#include <QLabel>

namespace {

// Slot N (1-based) sits in row (N-1)/8 and column (N-1)%8.
const int kPanelLeft[8] = {20, 255, 490, 725, 960, 1195, 1430, 1664};
const int kImageLeft[8] = {35, 270, 505, 740, 975, 1210, 1445, 1680};
const int kLabelLeft[8] = {35, 270, 505, 740, 975, 1210, 1445, 1666};
const int kPanelTop[3] = {11, 296, 581};
const int kImageTop[3] = {20, 306, 591};
const int kLabelTop[3] = {260, 545, 829};

}  // namespace

TPhotoGrid::TPhotoGrid(TDesignScaler &scaler, TGridLoader &loader, QWidget *parent) : QWidget(parent), m_scaler(scaler), m_loader(loader)
{
    setObjectName(QStringLiteral("panMitarbeiter"));
    buildSlots();
    connect(&m_loader, &TGridLoader::photosFetched, this, [this] { RunGuarded([this] { photosFetched(); }); });
}

void TPhotoGrid::buildSlots()
{
    for (int n = 1; n <= SlotCount; ++n) {
        const int row = (n - 1) / 8, column = (n - 1) % 8;
        Slot &slot = m_slots[n - 1];
        slot.frame = new QWidget(this);
        slot.frame->setObjectName(QStringLiteral("panUser%1").arg(n));
        PaintPanel(slot.frame, FrameColour(true));
        m_scaler.Place(slot.frame, QRect(kPanelLeft[column], kPanelTop[row], 210, 246));

        slot.image = new TPictureBox(this);
        slot.image->setObjectName(QStringLiteral("imgMitarbeiter%1").arg(n));
        m_scaler.Place(slot.image, QRect(kImageLeft[column], kImageTop[row], 180, 225));
        connect(slot.image, &TPictureBox::clicked, this, &TPhotoGrid::photoTapped);

        // Across the foot of the photo while a pass of this employee waits to be written.
        slot.waiting = new QLabel(tr("Wird gespeichert …"), this);
        slot.waiting->setObjectName(QStringLiteral("lblWartet%1").arg(n));
        slot.waiting->setAlignment(Qt::AlignCenter);
        slot.waiting->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 170); color: #ffd23f;"));
        m_scaler.Place(slot.waiting, QRect(kImageLeft[column], kImageTop[row] + 225 - 30, 180, 30), 15);
        slot.waiting->hide();

        slot.name = new QLabel(QStringLiteral("lblUser%1").arg(n), this);
        slot.name->setObjectName(QStringLiteral("lblUser%1").arg(n));
        slot.name->setTextFormat(Qt::PlainText);  // a name is letters, never markup
        slot.name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_scaler.Place(slot.name, QRect(kLabelLeft[column], kLabelTop[row], 208, 25), 19);

        slot.frame->hide();
        slot.image->hide();
        slot.name->hide();
    }
}

void TPhotoGrid::UseServices(TRoster *roster, TPhotoCache *photos, const Employees::LocalPasses *passes)
{
    m_roster = roster;
    m_photos = photos;
    m_passes = passes;
}

void TPhotoGrid::Clear()
{
    for (Slot &slot : m_slots)
        emptySlot(slot);
}

void TPhotoGrid::emptySlot(Slot &slot)
{
    slot.name->setText(QString());
    slot.name->hide();
    slot.image->Tag = 0;
    slot.image->hide();
    slot.frame->hide();
    slot.waiting->hide();
}

void TPhotoGrid::ShowDepartment(const QString &department)
{
    m_rows.clear();
    m_department = department;
    // The notices tell what the last load of the department on screen found, all its
    // pages, nothing of an earlier department.
    m_notices.clear();
    QStringList ids;
    for (const EmployeeRow &row : m_roster ? m_roster->Department(department) : QList<EmployeeRow>()) {
        m_rows << row;
        ids << QString::number(row.Id);
        if (!row.FoundOnce())
            m_notices << QStringLiteral("Mitarbeiter %1 ist nicht eindeutig in der Datenbank zu finden.").arg(row.Id);
    }
    emit noticesChanged();
    if (m_roster && !m_roster->HasDepartment(department))
        return;  // nothing known yet: the slots stay as they are until the load answers
    m_pages.SetEmployees(ids);
    fill();
}

void TPhotoGrid::fill()
{
    // The pages a press away are decoded while nobody waits. Marked as used before the
    // page's own photos, so that the cache's bound for decoded pictures lets the page shown
    // go last and these next to last (a few pages fit it many times over).
    const int page = m_pages.Page();
    QList<EmployeeRow> beside = m_rows.mid((page + 1) * SlotCount, SlotCount);
    if (page > 0)
        beside = m_rows.mid((page - 1) * SlotCount, SlotCount) + beside;
    for (const EmployeeRow &row : beside) {
        if (m_photos)
            m_photos->Lookup(row.Id);
    }
    const QList<EmployeeRow> visible = visibleRows();
    for (int i = 0; i < SlotCount; ++i) {
        if (i < visible.size())
            fillSlot(m_slots[i], visible.at(i));
        else
            emptySlot(m_slots[i]);  // nobody may stay on a slot after leaving the department
    }
    emit pageChanged();
    m_loader.FetchPhotos(visible, photoPixelSize());
    m_loader.DecodeAhead(beside);
    noteComplete();
}

bool TPhotoGrid::NextPage()
{
    if (!m_pages.Next())
        return false;
    fill();
    return true;
}

bool TPhotoGrid::PreviousPage()
{
    if (!m_pages.Previous())
        return false;
    fill();
    return true;
}

void TPhotoGrid::RefreshFrames()
{
    const QList<EmployeeRow> visible = visibleRows();
    for (int i = 0; i < visible.size(); ++i)
        fillSlot(m_slots[i], visible.at(i));
}

void TPhotoGrid::fillSlot(Slot &slot, const EmployeeRow &row)
{
    if (!row.FoundOnce()) {
        // Never show somebody else's name or photo under this id.
        emptySlot(slot);
        return;
    }
    const bool samePerson = slot.image->Tag == row.Id;
    slot.name->setText(row.Caption());
    slot.name->show();
    slot.image->Tag = row.Id;
    slot.image->show();
    slot.frame->show();

    // Green also for a pass that the station knows and the server does not show yet.
    const QDateTime now = Clock::Now();
    const QDateTime localPass = m_passes ? m_passes->LatestPass(row.Id) : QDateTime();
    const ValidityRule &rule = m_validity.For(m_department);
    const bool tested = rule.Valid(row.DatumEsdMessung, now) || rule.Valid(localPass, now);
    const QColor colour = FrameColour(tested);
    if (PanelColour(slot.frame) != colour)
        PaintPanel(slot.frame, colour);
    slot.waiting->setVisible(m_passes && m_passes->Waiting(row.Id));
    slot.waiting->raise();

    if (!samePerson)
        slot.image->SetPicture(m_placeholder);  // never another person's photo, until this one's is there
    showPhoto(slot, row);
}

void TPhotoGrid::showPhoto(Slot &slot, const EmployeeRow &row)
{
    if (!row.HasPhoto) {
        slot.image->SetPicture(m_placeholder);
        return;
    }
    const TPhotoCache::Entry *kept = m_photos ? m_photos->Lookup(row.Id) : nullptr;
    // A photo that could not be decoded, or one kept compressed that is being decoded off
    // this thread (the loader was asked for it), leaves the slot as it is: this person's
    // earlier photo, or the placeholder that came up when the slot changed person.
    if (!kept || kept->Image.isNull())
        return;
    if (slot.image->Picture().cacheKey() != kept->Image.cacheKey())
        slot.image->SetPicture(kept->Image);
}

QList<EmployeeRow> TPhotoGrid::visibleRows() const
{
    return m_rows.mid(m_pages.Page() * SlotCount, m_pages.Visible().size());
}

QSize TPhotoGrid::photoPixelSize() const
{
    const double ratio = devicePixelRatioF();
    return QSize(qRound(180 * m_scaler.Scale() * ratio), qRound(225 * m_scaler.Scale() * ratio));
}

void TPhotoGrid::photosFetched()
{
    const QList<EmployeeRow> visible = visibleRows();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible.at(i).FoundOnce())
            showPhoto(m_slots[i], visible.at(i));
    }
    noteComplete();
}

// The first time every slot of the page shows its own photo (the log tells how long
// the start took).
void TPhotoGrid::noteComplete()
{
    if (m_completeNoted || m_rows.isEmpty() || m_loader.PhotosInFlight() || !m_photos)
        return;
    const QList<EmployeeRow> visible = visibleRows();
    for (const EmployeeRow &row : visible) {
        if (row.FoundOnce() && row.HasPhoto && !m_photos->Peek(row.Id))
            return;
    }
    m_completeNoted = true;
    StationLog::Write(QStringLiteral("Fotoraster vollständig: %1 Mitarbeiter.").arg(visible.size()));
}

void TPhotoGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        for (Slot &slot : m_slots)
            slot.waiting->setText(tr("Wird gespeichert …"));
    }
}
