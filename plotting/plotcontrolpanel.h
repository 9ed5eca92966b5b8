#pragma once

#include <QAction>
#include <QMenu>
#include <QMetaType>
#include <QWidget>

class ChannelInfoModel;
class QSettings;

namespace Ui {
class PlotControlPanel;
}
namespace color_widgets {
class ColorDialog;
}

/// Lower and upper limit of the y axis.
struct Range
{
    double rMin;
    double rMax;
};

Q_DECLARE_METATYPE(Range)

/**
 * The "Plot" panel: number of samples, y axis scaling with its range presets, and the channel
 * table with its colour button and reset menu.
 */
class PlotControlPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PlotControlPanel(QWidget *parent = nullptr);
    ~PlotControlPanel() override;

    unsigned numOfSamples() const;
    bool autoScale() const;
    double yMax() const;
    double yMin() const;

    /// Shows and edits the given model; the panel does not own it.
    void setChannelInfoModel(ChannelInfoModel *model);

    void saveSettings(QSettings *settings);
    void loadSettings(QSettings *settings);

signals:
    void numOfSamplesChanged(int value);
    void scaleChanged(bool autoScaled, double yMin = 0, double yMax = 1);

private slots:
    void onNumOfSamples(int value);
    void onAutoScaleChecked(bool checked);
    void onYScaleChanged();
    void onRangeSelected();

private:
    bool askNSConfirmation(int value);

    /// Shows the colour of the channel the colour button edits, or disables the button when
    /// there is none.
    void showChannelColor();

    Ui::PlotControlPanel *ui;
    int _numOfSamples;
    bool warnNumOfSamples = true;
    QAction resetAct;
    QAction resetNamesAct;
    QAction resetColorsAct;
    QAction showAllAct;
    QMenu resetMenu;

    ChannelInfoModel *m_channelModel = nullptr;
    /// The selector's dialog edits live and is not modal: the row it edits is fixed while it is
    /// open, so that selecting another row does not redirect its changes.
    color_widgets::ColorDialog *m_colorDialog = nullptr;
    int m_colorRow = -1;
};
