/*
 * Builds a frameless modal dialog with a text, a touch-scrollable list of the choices, and Cancel
 * and Connect buttons, all in large fonts. Connect stays disabled until a row becomes current.
 * Tapping Connect or activating an item accepts, Cancel rejects, and Chosen then reports the
 * current row.
 */
#include "platform/widgets/ChoiceDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScroller>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 72;
constexpr int kButtonHeight = 80;

}  // namespace

TChoiceDialog::TChoiceDialog(const QString &caption, const QString &text, const QStringList &choices, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    // Frameless and always on top, so the style sheet's yellow border is the dialog's only frame.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    setObjectName(QStringLiteral("ChoiceDialog"));
    // %1 is filled with kButtonHeight, which gives the buttons an 80-pixel minimum height.
    setStyleSheet(QStringLiteral("#ChoiceDialog { background-color: #202020; border: 2px solid #ffd23f; }"
                                 "#ChoiceDialog * { font-size: 28px; }"
                                 "QLabel { color: white; }"
                                 "QListWidget { background-color: black; color: white; border: 1px solid #606060; }"
                                 "QListWidget::item { padding-left: 16px; border-bottom: 1px solid #404040; }"
                                 "QListWidget::item:selected { background-color: #0a3d91; color: white; }"
                                 "QPushButton { min-height: %1px; min-width: 260px; background-color: #3a3a3a; color: white;"
                                 "  border: 1px solid #808080; border-radius: 6px; }"
                                 "QPushButton:disabled { color: #808080; }"
                                 "QPushButton:pressed { background-color: #0a3d91; }")
                      .arg(kButtonHeight));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(20);

    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    layout->addWidget(label);

    List = new QListWidget(this);
    for (const QString &choice : choices) {
        auto *item = new QListWidgetItem(choice, List);
        // A width of 0 leaves the width to the list; only the 72-pixel row height is forced.
        item->setSizeHint(QSize(0, kRowHeight));
    }
    List->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A finger drag, seen as the left mouse button, scrolls the list kinetically, and per-pixel
    // scrolling keeps that movement smooth.
    QScroller::grabGesture(List->viewport(), QScroller::LeftMouseButtonGesture);
    layout->addWidget(List, 1);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(24);
    CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    OkButton = new QPushButton(QStringLiteral("Verbinden"), this);
    OkButton->setEnabled(false);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    layout->addLayout(buttons);

    // currentRow is -1 when no row is current, so OK becomes enabled only once an entry is picked.
    connect(List, &QListWidget::currentRowChanged, this, [this](int row) { OkButton->setEnabled(row >= 0); });
    connect(List, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Half the screen: big enough for a finger, small enough to see where it belongs.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Example: on a 1920 x 1080 screen the dialog becomes 960 x 720 and is centred; the 640 x
        // 480 minimums apply on small screens.
        resize(std::max(area.width() / 2, 640), std::max(area.height() * 2 / 3, 480));
        move(area.center() - rect().center());
    }
}

int TChoiceDialog::Chosen() const
{
    return List->currentRow();
}
