#pragma once
// The photo grid of the main screen (the panel panMitarbeiter): 24 slots of a frame, the
// photo, the name and the line "Wird gespeichert …", showing the active department as the
// roster last listed it, in pages of 24. It is filled from the grid loader: the list when
// the main screen hands it on, the photos as they arrive. The frames follow the passes,
// known to the database or only to the station; a tap on a photo is reported.

#include "employees/EmployeeRow.h"
#include "employees/ValidityRule.h"
#include "kiosk/logic/GridPages.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class TDesignScaler;
class TGridLoader;
class TPhotoCache;
class TPictureBox;
class TRoster;
namespace Employees {
class LocalPasses;
}

class TPhotoGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int SlotCount = TGridPages::SlotCount;

    // The slots are placed in design pixels through the window's scaler.
    TPhotoGrid(TDesignScaler &scaler, TGridLoader &loader, QWidget *parent);

    void UseServices(TRoster *roster, TPhotoCache *photos, const Employees::LocalPasses *passes);
    // Shown until an employee's own photo is there, and for employees without one.
    void SetPlaceholder(const QImage &picture) { m_placeholder = picture; }
    // How long a pass keeps the frame green (the shown department's rule).
    void SetValidity(const ValidityRules &rules) { m_validity = rules; }
    const ValidityRules &Validity() const { return m_validity; }

    // Hides every slot and takes its employee id away (the pictures and colours stay).
    void Clear();
    // Shows the department as the roster lists it, on the current page, and brings the
    // photos it lacks. A department the roster does not know yet leaves the slots as they
    // are.
    void ShowDepartment(const QString &department);
    // Redraws the frames and the waiting lines of the slots in use.
    void RefreshFrames();

    const TGridPages &Pages() const { return m_pages; }
    void FirstPage() { m_pages.Reset(); }
    // False when there is no page in that direction.
    bool NextPage();
    bool PreviousPage();

    // Employees of the last load whose search found no unique row, as the status tells them.
    const QStringList &Notices() const { return m_notices; }

signals:
    void photoTapped(TPictureBox *image);
    // The notices of the shown department may have changed.
    void noticesChanged();
    // The page or the number of pages may have changed.
    void pageChanged();

protected:
    // The caption of a waiting pass follows the station's language.
    void changeEvent(QEvent *event) override;

private:
    struct Slot {
        QWidget *frame = nullptr;
        TPictureBox *image = nullptr;
        QLabel *waiting = nullptr;
        QLabel *name = nullptr;
    };

    void buildSlots();
    void fill();
    void fillSlot(Slot &slot, const EmployeeRow &row);
    void showPhoto(Slot &slot, const EmployeeRow &row);
    static void emptySlot(Slot &slot);
    QList<EmployeeRow> visibleRows() const;
    QSize photoPixelSize() const;
    void photosFetched();
    void noteComplete();

    TDesignScaler &m_scaler;
    TGridLoader &m_loader;
    TRoster *m_roster = nullptr;
    TPhotoCache *m_photos = nullptr;
    const Employees::LocalPasses *m_passes = nullptr;
    std::array<Slot, SlotCount> m_slots;
    QImage m_placeholder;
    ValidityRules m_validity;
    QString m_department;  // shown
    TGridPages m_pages;
    QList<EmployeeRow> m_rows;  // the department as last loaded, in grid order
    QStringList m_notices;
    bool m_completeNoted = false;  // the first full grid is in the log
};
