// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/share_options_dialog.h"

#include "core/settings/settings_model.h"
#include "ui/anchor_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace {

// The settings rows that keep the numbers of the size modes from the longest side on (full size
// has none).
constexpr SettingKey kSizeKeys[] = {SettingKey::resizepixels, SettingKey::resizepercent,
                                    SettingKey::resizemegapixels};

QLabel* label(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Builds a combo box from pairs of item text and explanation. The explanation is stored as the
// item's tooltip, so it shows in the open list and can be copied to the box itself when the choice
// changes.
QComboBox* choiceBox(const char* name, const QList<QPair<QString, QString>>& items) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    for (const auto& [text, tip] : items) {
        box->addItem(text);
        box->setItemData(box->count() - 1, tip, Qt::ToolTipRole);
    }
    // The closed box says what its choice does as well.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
        box->setToolTip(box->itemData(index, Qt::ToolTipRole).toString());
    });
    // The first item became current while the items were being added, before the signal was
    // connected, so its tooltip has to be set by hand.
    box->setToolTip(box->itemData(box->currentIndex(), Qt::ToolTipRole).toString());
    return box;
}

} // namespace

ShareOptionsDialog::ShareOptionsDialog(SettingsModel& settings, QWidget* parent)
    : OptionsDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("shareOptionsDialog"));
    setWindowTitle(tr("Photos to Share"));

    body()->place(label(tr("Size:"), "sizeLabel"), QRect(16, 19, 90, 17), AnchorLeft | AnchorTop);
    // The item order is that of ResizeMode, since the index is cast to it in acceptOptions and
    // also selects the entry in sizeValues_. The same holds for the metadata box and MetadataMode;
    // in the colour box index 1 stands for sRGB.
    sizeModeBox_ = choiceBox(
        "sizeModeBox",
        {{tr("Full size"), tr("The pictures keep their own size.")},
         {tr("Longest side"), tr("The longer side of each picture, as it is shown, is made at most "
                                 "this many pixels; the other side follows.")},
         {tr("Percentage"), tr("Both sides of each picture are made this share of their size.")},
         {tr("At most megapixels"),
          tr("Each picture is made at most this many million pixels, its sides in proportion.")}});
    body()->place(sizeModeBox_, QRect(110, 16, 170, 22), AnchorLeft | AnchorTop);
    sizeValueSpin_ = new QSpinBox;
    sizeValueSpin_->setObjectName(QStringLiteral("sizeValueSpin"));
    sizeValueSpin_->setToolTip(tr("A picture smaller than this is left at its size: pictures are "
                                  "never made larger."));
    body()->place(sizeValueSpin_, QRect(288, 16, 116, 22), AnchorLeft | AnchorTop);
    // Connected once the box is filled and the spin box exists, because showSizeMode works on the
    // spin box.
    connect(sizeModeBox_, &QComboBox::currentIndexChanged, this, &ShareOptionsDialog::showSizeMode);

    body()->place(label(tr("Metadata:"), "metadataLabel"), QRect(16, 51, 90, 17),
                  AnchorLeft | AnchorTop);
    metadataBox_ = choiceBox(
        "metadataBox",
        {{tr("Keep everything"),
          tr("Every EXIF and XMP field goes with the photo, where it was taken included.")},
         {tr("Remove location"),
          tr("GPS position and place names are removed; everything else is kept.")},
         {tr("Remove everything except the colour profile"),
          tr("No EXIF and no XMP (date, camera, location); the colour profile stays, as the "
             "picture needs it to look right.")}});
    body()->place(metadataBox_, QRect(110, 48, 294, 22), AnchorLeft | AnchorTop);

    body()->place(label(tr("Colours:"), "colourLabel"), QRect(16, 83, 90, 17),
                  AnchorLeft | AnchorTop);
    colourBox_ = choiceBox(
        "colourBox",
        {{tr("Keep the photo's colours"),
          tr("The photo's own colour space and profile (Display P3 on most phones) are kept.")},
         {tr("Convert to sRGB"),
          tr("The colours are converted to sRGB, so that they look right in viewers and on "
             "sites that ignore colour profiles; an HDR photo is tone-mapped first.")}});
    body()->place(colourBox_, QRect(110, 80, 294, 22), AnchorLeft | AnchorTop);

    body()->place(label(tr("These choices apply to every output format."), "shareNote"),
                  QRect(16, 114, 388, 17), AnchorLeft | AnchorTop);
    // The rows end at 404, for example 110 + 294, which leaves the same margin of 16 on the right
    // as on the left.
    setClientSize(420, 182);
}

void ShareOptionsDialog::showSizeMode(int mode) {
    // One spin box serves three modes, so the number of the mode being left is put away first.
    // Whoever goes from pixels to percent and back finds the pixel count as typed, although
    // nothing has been saved yet.
    if (shownMode_ != int(ResizeMode::full))
        sizeValues_[size_t(shownMode_)] = sizeValueSpin_->value();
    shownMode_ = mode;
    // Also false for an index outside the list, which keeps the array accesses below within
    // bounds.
    const bool hasNumber = mode > int(ResizeMode::full) && mode <= int(ResizeMode::megapixels);
    // Full size has no number to show.
    sizeValueSpin_->setEnabled(hasNumber);
    sizeValueSpin_->setVisible(hasNumber);
    if (!hasNumber)
        return;
    const QString suffixes[] = {QString(), tr(" px"), tr(" %"), tr(" MP")};
    // kSizeKeys has no entry for full size and is therefore shifted by one: percent is mode 2 and
    // uses kSizeKeys[1], but suffixes[2] and sizeValues_[2]. The range has to be set before the
    // value, which would otherwise be cut to the limits of the previous mode.
    const SettingRange range = *settingEntry(kSizeKeys[mode - 1]).range;
    sizeValueSpin_->setRange(range.min, range.max);
    sizeValueSpin_->setSuffix(suffixes[mode]);
    sizeValueSpin_->setValue(sizeValues_[size_t(mode)]);
}

void ShareOptionsDialog::showEvent(QShowEvent* event) {
    OptionsDialog::showEvent(event);
    // The controls are reloaded on showing, so entries left over from a cancelled visit are
    // dropped.
    const Settings& s = settings_.values();
    sizeValues_ = {0, s.resizepixels, s.resizepercent, s.resizemegapixels};
    // What the store holds is in range (loading saw to it); the boxes show it as it is.
    const int mode = int(s.resizemode);
    // Makes showSizeMode skip its saving step on the first call; otherwise the old content of the
    // spin box would overwrite a number just loaded. If the index changes, showSizeMode runs
    // twice, and the second run merely puts away the value the first one has shown.
    shownMode_ = int(ResizeMode::full);
    sizeModeBox_->setCurrentIndex(mode);
    showSizeMode(mode); // also when the index did not change
    metadataBox_->setCurrentIndex(int(s.metadatamode));
    colourBox_->setCurrentIndex(s.srgb ? 1 : 0);
}

void ShareOptionsDialog::acceptOptions() {
    // The number on display is normally put away only when the mode changes, so the last one typed
    // must be fetched here.
    if (shownMode_ != int(ResizeMode::full))
        sizeValues_[size_t(shownMode_)] = sizeValueSpin_->value();
    // All three numbers are written, including those of modes not chosen, so each is there again
    // when its mode is picked later. The settings are stored before the base class finishes the
    // dialog.
    settings_.edit([&](Settings& s) {
        s.resizemode = ResizeMode(sizeModeBox_->currentIndex());
        s.resizepixels = sizeValues_[size_t(ResizeMode::longestSide)];
        s.resizepercent = sizeValues_[size_t(ResizeMode::percent)];
        s.resizemegapixels = sizeValues_[size_t(ResizeMode::megapixels)];
        s.metadatamode = MetadataMode(metadataBox_->currentIndex());
        s.srgb = colourBox_->currentIndex() == 1;
    });
    OptionsDialog::acceptOptions();
}
