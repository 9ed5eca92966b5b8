/*
 * Turns edits in the panel's widgets into two signals, numOfSamplesChanged and scaleChanged, and
 * ties the channel table to a colour button. The widgets hold the state: getters and saveSettings
 * read from them, and presets and loadSettings write to them, so such changes run through the same
 * slots as typed ones. Beside them the panel keeps the last accepted sample count, to return to
 * after a refusal, and the row whose colour is being edited. Colours travel both ways between
 * button and model, with the button's signals blocked while the panel itself sets it.
 */
#include "plotcontrolpanel.h"

#include "channelinfomodel.h"
#include "overloadselect.h"
#include "settingnames.h"
#include "storedvalue.h"
#include "ui_plotcontrolpanel.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QtColorWidgets/color_dialog.hpp>

#include <cmath>
#include <limits>

namespace {
// The limit itself passes without a question: 10000 is accepted at once, 10001 asks.
const int NUMSAMPLES_CONFIRM_AT = 10000;
}

PlotControlPanel::PlotControlPanel(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::PlotControlPanel),
      resetAct(tr("Reset"), this),
      resetNamesAct(tr("Reset Names"), this),
      resetColorsAct(tr("Reset Colors"), this),
      showAllAct(tr("Show All"), this),
      resetMenu(tr("Reset Menu"), this)
{
    ui->setupUi(this);

    // Read before the first change can arrive, so that a refusal has a number to go back to.
    _numOfSamples = ui->spNumOfSamples->value();

    const double limit = std::numeric_limits<double>::max();
    // A spin box clamps what it is given to its range, so the range has to be this wide before
    // presets such as -8388608 or stored limits are set.
    ui->spYmin->setRange(-limit, limit);
    ui->spYmax->setRange(-limit, limit);

    // Signature form: onNumOfSamples() disconnects and reconnects it to undo a refused change.
    connect(ui->spNumOfSamples, SIGNAL(valueChanged(int)), this, SLOT(onNumOfSamples(int)));
    connect(ui->cbAutoScale, &QCheckBox::toggled, this, &PlotControlPanel::onAutoScaleChecked);
    connect(ui->spYmax, SELECT<double>::OVERLOAD_OF(&QDoubleSpinBox::valueChanged), this,
            &PlotControlPanel::onYScaleChanged);
    connect(ui->spYmin, SELECT<double>::OVERLOAD_OF(&QDoubleSpinBox::valueChanged), this,
            &PlotControlPanel::onYScaleChanged);

    for (int nbits = 8; nbits <= 24; nbits++) {
        // Two's complement limits: 8 bits give 2^7 - 1 = 127 and -127 - 1 = -128. The widest, 24
        // bits, still fits an int.
        const int rmax = int(std::pow(2, nbits - 1) - 1);
        const int rmin = -rmax - 1;
        ui->cbRangePresets->addItem(tr("Signed %1 bits %2 to +%3").arg(nbits).arg(rmin).arg(rmax),
                QVariant::fromValue(Range{ double(rmin), double(rmax) }));
    }
    for (int nbits = 8; nbits <= 24; nbits++) {
        const int rmax = int(std::pow(2, nbits) - 1);
        ui->cbRangePresets->addItem(tr("Unsigned %1 bits %2 to +%3").arg(nbits).arg(0).arg(rmax),
                QVariant::fromValue(Range{ 0, double(rmax) }));
    }
    ui->cbRangePresets->addItem(tr("-1 to +1"), QVariant::fromValue(Range{ -1, 1 }));
    ui->cbRangePresets->addItem(tr("0 to +1"), QVariant::fromValue(Range{ 0, 1 }));
    ui->cbRangePresets->addItem(tr("-100 to +100"), QVariant::fromValue(Range{ -100, 100 }));
    ui->cbRangePresets->addItem(tr("0 to +100"), QVariant::fromValue(Range{ 0, 100 }));

    // The activated signal comes from a choice by the user, even of the entry already shown, so
    // filling the list above changes no limits and a preset can be applied again after the limits
    // were edited.
    connect(ui->cbRangePresets, SELECT<int>::OVERLOAD_OF(&QComboBox::activated), this,
            &PlotControlPanel::onRangeSelected);

    ui->colorSelector->setColor(QColor(0, 0, 0, 0));
    ui->colorSelector->setDisplayMode(color_widgets::ColorPreview::AllAlpha);
    ui->colorSelector->setDisabled(true);

    // The dialog's own handling of Cancel restores the old colour before it finishes; only
    // then may the button follow the current row again.
    m_colorDialog = ui->colorSelector->findChild<color_widgets::ColorDialog *>();
    if (m_colorDialog != nullptr) {
        connect(m_colorDialog, &QDialog::finished, this, [this] {
            const QModelIndex current = ui->tvChannelInfo->currentIndex();
            m_colorRow = current.isValid() ? current.row() : -1;
            showChannelColor();
        });
    }

    resetMenu.addAction(&resetNamesAct);
    resetMenu.addAction(&resetColorsAct);
    resetMenu.addAction(&showAllAct);
    resetAct.setMenu(&resetMenu);
    ui->tbReset->setDefaultAction(&resetAct);
}

PlotControlPanel::~PlotControlPanel()
{
    // Frees just the struct of pointers; the widgets are children of the panel. The actions and
    // the menu are members: they leave the parent's child list before QWidget deletes what remains
    // there.
    delete ui;
}

unsigned PlotControlPanel::numOfSamples() const
{
    // While the confirmation is open this is already the new number; _numOfSamples still holds the
    // accepted one.
    return ui->spNumOfSamples->value();
}

bool PlotControlPanel::autoScale() const
{
    return ui->cbAutoScale->isChecked();
}

double PlotControlPanel::yMax() const
{
    return ui->spYmax->value();
}

double PlotControlPanel::yMin() const
{
    return ui->spYmin->value();
}

void PlotControlPanel::onNumOfSamples(int value)
{
    if (warnNumOfSamples && value > NUMSAMPLES_CONFIRM_AT && !askNSConfirmation(value)) {
        // Both by signature, as the constructor made it: keep this form.
        disconnect(ui->spNumOfSamples, SIGNAL(valueChanged(int)), this, SLOT(onNumOfSamples(int)));
        // With the slot connected, going back would count as another change: it would announce a
        // number that never changed, and ask again if that one is above the limit too.
        ui->spNumOfSamples->setValue(_numOfSamples);
        connect(ui->spNumOfSamples, SIGNAL(valueChanged(int)), this, SLOT(onNumOfSamples(int)));
        return;
    }
    _numOfSamples = value;
    emit numOfSamplesChanged(value);
}

bool PlotControlPanel::askNSConfirmation(int value)
{
    const QString text = tr("Setting number of samples to a too big value (>%1) can seriously "
                            "impact the performance of the application and cause freezes. Are you "
                            "sure you want to change the number of samples to %2?")
                                 .arg(NUMSAMPLES_CONFIRM_AT)
                                 .arg(value);
    QMessageBox mbox(QMessageBox::Warning, tr("Confirm Number of Samples"), text,
            QMessageBox::Apply | QMessageBox::Cancel, this);

    // The message box takes ownership of the check box.
    auto *cbNotAgain = new QCheckBox(QStringLiteral("Don't show this again."));
    // Takes effect on ticking, whichever button follows: ticked and cancelled, this change is
    // refused and later ones pass unasked.
    connect(cbNotAgain, &QCheckBox::stateChanged, this,
            [this](int state) { warnNumOfSamples = state == Qt::Unchecked; });
    mbox.setCheckBox(cbNotAgain);

    // Closing the box or pressing Escape counts as Cancel.
    return mbox.exec() == QMessageBox::Apply;
}

void PlotControlPanel::onAutoScaleChecked(bool checked)
{
    ui->lYmax->setEnabled(!checked);
    ui->lYmin->setEnabled(!checked);
    ui->spYmin->setEnabled(!checked);
    ui->spYmax->setEnabled(!checked);

    if (checked) {
        // The limits are mere fillers here: Plot::setAxis, which takes the same arguments, ignores
        // them when auto scaled.
        emit scaleChanged(true, 0, 1);
    } else {
        emit scaleChanged(false, yMin(), yMax());
    }
}

void PlotControlPanel::onYScaleChanged()
{
    // Passes the mode on as it is, so limits set by code during auto scaling do not end it.
    emit scaleChanged(autoScale(), yMin(), yMax());
}

void PlotControlPanel::onRangeSelected()
{
    const Range range = ui->cbRangePresets->currentData().value<Range>();
    ui->spYmin->setValue(range.rMin);
    ui->spYmax->setValue(range.rMax);
    // Comes last so that leaving auto scale announces the complete range. Choosing 0 to +100 while
    // auto scaled sends the limit changes with true, then (false, 0, 100). If auto scale was off
    // already, this sends nothing and the last limit that changed has announced the range.
    ui->cbAutoScale->setChecked(false);
}

void PlotControlPanel::setChannelInfoModel(ChannelInfoModel *model)
{
    m_channelModel = model;
    ui->tvChannelInfo->setModel(model);
    // Fetched after setModel, which gives the view a new selection model; connections to the
    // earlier one would miss the selections.
    QItemSelectionModel *selection = ui->tvChannelInfo->selectionModel();

    // While the colour dialog is open its row stays the one it was opened for.
    auto editRow = [this](int row) {
        if (m_colorDialog == nullptr || !m_colorDialog->isVisible()) {
            m_colorRow = row;
        }
        showChannelColor();
    };

    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [editRow](const QModelIndex &current) {
                editRow(current.isValid() ? current.row() : -1);
            });
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [editRow](const QItemSelection &selected) {
                // The argument holds just the newly selected items. It is empty when a change
                // merely deselects, which can leave the current row as it was and so send no
                // currentRowChanged.
                if (selected.isEmpty()) {
                    editRow(-1);
                }
            });
    // A reset clears the view's current row without a selection signal.
    connect(model, &QAbstractItemModel::modelReset, this, [editRow] { editRow(-1); });

    connect(ui->colorSelector, &color_widgets::ColorSelector::colorChanged, this,
            [this](const QColor &color) {
                m_channelModel->setData(
                        m_channelModel->index(m_colorRow, 0), color, Qt::ForegroundRole);
            });
    // Also follows the panel's own writes and colour changes made elsewhere, such as a reset.
    // Without a row the button is already disabled and has nothing to refresh.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_colorRow >= 0) {
            showChannelColor();
        }
    });

    connect(&resetAct, &QAction::triggered, model, &ChannelInfoModel::resetInfos);
    connect(&resetNamesAct, &QAction::triggered, model, &ChannelInfoModel::resetNames);
    connect(&resetColorsAct, &QAction::triggered, model, &ChannelInfoModel::resetColors);
    connect(&showAllAct, &QAction::triggered, model, &ChannelInfoModel::resetVisibility);
}

void PlotControlPanel::showChannelColor()
{
    QColor color(0, 0, 0, 0);
    // The row can outlive its channel: it is held while the dialog is open, even if the model
    // shrinks meanwhile.
    const bool valid =
            m_channelModel != nullptr && m_colorRow >= 0 && m_colorRow < m_channelModel->rowCount();
    if (valid) {
        color = m_channelModel->data(m_channelModel->index(m_colorRow, 0), Qt::ForegroundRole)
                        .value<QColor>();
    }
    ui->colorSelector->setEnabled(valid);
    // Showing a colour is not an edit: a colorChanged sent from here would write it back to the
    // model, whose dataChanged leads here again.
    const QSignalBlocker blocker(ui->colorSelector);
    ui->colorSelector->setColor(color);
}

void PlotControlPanel::saveSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Plot);
    settings->setValue(SG_Plot_NumOfSamples, numOfSamples());
    settings->setValue(SG_Plot_AutoScale, autoScale());
    // The limits are stored during auto scaling as well, so they are back when it is switched off.
    settings->setValue(SG_Plot_YMax, yMax());
    settings->setValue(SG_Plot_YMin, yMin());
    settings->endGroup();
}

void PlotControlPanel::loadSettings(QSettings *settings)
{
    settings->beginGroup(SettingGroup_Plot);
    ui->spNumOfSamples->setValue(
            storedInt(settings, SG_Plot_NumOfSamples, ui->spNumOfSamples->value()));
    // The mode goes before the limits, so their signals already carry the restored mode and the
    // last one the whole range. Each setter signals only if its value differs, and the present
    // values serve as defaults.
    ui->cbAutoScale->setChecked(storedBool(settings, SG_Plot_AutoScale, autoScale()));
    ui->spYmax->setValue(storedDouble(settings, SG_Plot_YMax, yMax()));
    ui->spYmin->setValue(storedDouble(settings, SG_Plot_YMin, yMin()));
    settings->endGroup();
}
