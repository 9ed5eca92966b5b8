#include "channelinfomodel.h"
#include "modalanswer.h"
#include "plotcontrolpanel.h"
#include "storednumberrows.h"
#include "storedswitchrows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtColorWidgets/color_dialog.hpp>
#include <QtColorWidgets/color_selector.hpp>
#include <QtTest>

namespace {

// An expected entry of the range combo box. Its place in the array is the index it must have in
// the box.
struct Preset
{
    const char *text;
    double rMin;
    double rMax;
};

// The order matters, since rangePresets_data() numbers the rows by position. Signed n bits run
// from -2^(n-1) to 2^(n-1)-1, so 8 bits give -128 to 127; unsigned n bits run from 0 to 2^n-1, so
// 8 bits give 0 to 255. Adding a preset to the panel needs an entry here at the same position,
// because the number of entries is compared as well.
const Preset presets[] = {
    { "Signed 8 bits -128 to +127", -128, 127 },
    { "Signed 9 bits -256 to +255", -256, 255 },
    { "Signed 10 bits -512 to +511", -512, 511 },
    { "Signed 11 bits -1024 to +1023", -1024, 1023 },
    { "Signed 12 bits -2048 to +2047", -2048, 2047 },
    { "Signed 13 bits -4096 to +4095", -4096, 4095 },
    { "Signed 14 bits -8192 to +8191", -8192, 8191 },
    { "Signed 15 bits -16384 to +16383", -16384, 16383 },
    { "Signed 16 bits -32768 to +32767", -32768, 32767 },
    { "Signed 17 bits -65536 to +65535", -65536, 65535 },
    { "Signed 18 bits -131072 to +131071", -131072, 131071 },
    { "Signed 19 bits -262144 to +262143", -262144, 262143 },
    { "Signed 20 bits -524288 to +524287", -524288, 524287 },
    { "Signed 21 bits -1048576 to +1048575", -1048576, 1048575 },
    { "Signed 22 bits -2097152 to +2097151", -2097152, 2097151 },
    { "Signed 23 bits -4194304 to +4194303", -4194304, 4194303 },
    { "Signed 24 bits -8388608 to +8388607", -8388608, 8388607 },
    { "Unsigned 8 bits 0 to +255", 0, 255 },
    { "Unsigned 9 bits 0 to +511", 0, 511 },
    { "Unsigned 10 bits 0 to +1023", 0, 1023 },
    { "Unsigned 11 bits 0 to +2047", 0, 2047 },
    { "Unsigned 12 bits 0 to +4095", 0, 4095 },
    { "Unsigned 13 bits 0 to +8191", 0, 8191 },
    { "Unsigned 14 bits 0 to +16383", 0, 16383 },
    { "Unsigned 15 bits 0 to +32767", 0, 32767 },
    { "Unsigned 16 bits 0 to +65535", 0, 65535 },
    { "Unsigned 17 bits 0 to +131071", 0, 131071 },
    { "Unsigned 18 bits 0 to +262143", 0, 262143 },
    { "Unsigned 19 bits 0 to +524287", 0, 524287 },
    { "Unsigned 20 bits 0 to +1048575", 0, 1048575 },
    { "Unsigned 21 bits 0 to +2097151", 0, 2097151 },
    { "Unsigned 22 bits 0 to +4194303", 0, 4194303 },
    { "Unsigned 23 bits 0 to +8388607", 0, 8388607 },
    { "Unsigned 24 bits 0 to +16777215", 0, 16777215 },
    { "-1 to +1", -1, 1 },
    { "0 to +1", 0, 1 },
    { "-100 to +100", -100, 100 },
    { "0 to +100", 0, 100 },
};

// Looks the selector up in the panel passed in and dereferences it without a check, relying on
// init() having verified that the widget exists.
QColor selectorColor(PlotControlPanel &panel)
{
    return panel.findChild<color_widgets::ColorSelector *>(QStringLiteral("colorSelector"))
            ->color();
}

} // namespace

class TestPlotControlPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void numOfSamplesConfirmation_data();
    void numOfSamplesConfirmation();
    void dontShowAgainLastsUntilRestart();

    void rangePresets_data();
    void rangePresets();
    void presetOverAutoScale();
    void autoScaleAndLimits();

    void settingsRoundTrip();
    void loadingDrivesTheWidgets();
    void autoScaleNotSwitchIsKept_data();
    void autoScaleNotSwitchIsKept();
    void notNumbersAreKept_data();
    void notNumbersAreKept();

    void colorSelectorFollowsCurrentRow();
    void colorDialogKeepsItsRow();
    void resetActions_data();
    void resetActions();
    void resetDisablesColorSelector();

private:
    // Owned by the test: created in init() and deleted in cleanup(). The widget pointers below
    // belong to the panel and are deleted with it, so they are valid just between those two calls.
    PlotControlPanel *m_panel = nullptr;
    QSpinBox *m_spNumOfSamples = nullptr;
    QCheckBox *m_cbAutoScale = nullptr;
    QDoubleSpinBox *m_spYmin = nullptr;
    QDoubleSpinBox *m_spYmax = nullptr;
    QComboBox *m_cbRangePresets = nullptr;
    color_widgets::ColorSelector *m_colorSelector = nullptr;
    QTableView *m_table = nullptr;
};

// A new panel for every row keeps "Don't show this again." and changed limits from leaking into
// the next row.
void TestPlotControlPanel::init()
{
    m_panel = new PlotControlPanel;
    m_spNumOfSamples = m_panel->findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"));
    m_cbAutoScale = m_panel->findChild<QCheckBox *>(QStringLiteral("cbAutoScale"));
    m_spYmin = m_panel->findChild<QDoubleSpinBox *>(QStringLiteral("spYmin"));
    m_spYmax = m_panel->findChild<QDoubleSpinBox *>(QStringLiteral("spYmax"));
    m_cbRangePresets = m_panel->findChild<QComboBox *>(QStringLiteral("cbRangePresets"));
    m_colorSelector =
            m_panel->findChild<color_widgets::ColorSelector *>(QStringLiteral("colorSelector"));
    m_table = m_panel->findChild<QTableView *>(QStringLiteral("tvChannelInfo"));
    // A failure here makes QtTest skip the test function, so the tests can use these pointers
    // without checking them. A renamed widget in the form shows up at this point.
    QVERIFY(m_spNumOfSamples && m_cbAutoScale && m_spYmin && m_spYmax && m_cbRangePresets
            && m_colorSelector && m_table);
}

// Runs after a failed test too. Models are local to the tests and are destroyed before this, so
// the panel has to cope with outliving the model it was given.
void TestPlotControlPanel::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
}

// The threshold is exclusive: 10000 passes without a question and 10001 is the first value that
// asks. Rows that refuse expect 1000, the number a new panel starts with.
void TestPlotControlPanel::numOfSamplesConfirmation_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("answer"); // "" when no question is expected
    QTest::addColumn<int>("expected"); // the number of samples afterwards
    QTest::addColumn<bool>("emitted");

    QTest::newRow("10000 is not asked") << 10000 << "" << 10000 << true;
    QTest::newRow("small value") << 500 << "" << 500 << true;
    QTest::newRow("10001 applied") << 10001 << "apply" << 10001 << true;
    QTest::newRow("10001 cancelled") << 10001 << "cancel" << 1000 << false;
    QTest::newRow("escape refuses") << 200000 << "escape" << 1000 << false;
    QTest::newRow("closing refuses") << 200000 << "close" << 1000 << false;
}

// The same steps serve silent and confirmed changes. An empty answer means that no handler is
// queued and that no question may appear.
void TestPlotControlPanel::numOfSamplesConfirmation()
{
    QFETCH(int, value);
    QFETCH(QString, answer);
    QFETCH(int, expected);
    QFETCH(bool, emitted);

    QSignalSpy spy(m_panel, &PlotControlPanel::numOfSamplesChanged);
    // Filled in by the handler while setValue() is still running, so the locals it captures by
    // reference are alive when it is called.
    bool asked = false;
    QString text;
    QString title;
    if (!answer.isEmpty()) {
        answerModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            asked = true;
            title = box->windowTitle();
            text = box->text();
            if (answer == "apply") {
                box->button(QMessageBox::Apply)->click();
            } else if (answer == "cancel") {
                box->button(QMessageBox::Cancel)->click();
            } else if (answer == "escape") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                // Closing the box and pressing Escape both count as its escape button, so they
                // must have the same effect as Cancel.
                box->close();
            }
        });
    }
    m_spNumOfSamples->setValue(value);

    // Checks both directions: a question that was expected did appear, and none was recorded in
    // the silent rows.
    QCOMPARE(asked, !answer.isEmpty());
    if (asked) {
        QCOMPARE(title, QStringLiteral("Confirm Number of Samples"));
        // The number in the text is the requested one, such as 10001, not the 1000 still in force.
        QCOMPARE(text,
                QStringLiteral("Setting number of samples to a too big value (>10000) can "
                               "seriously impact the performance of the application and cause "
                               "freezes. Are you sure you want to change the number of samples "
                               "to %1?")
                        .arg(value));
    }
    QCOMPARE(m_spNumOfSamples->value(), expected);
    // The panel returns an unsigned number, and QCOMPARE needs both sides to have the same type.
    QCOMPARE(int(m_panel->numOfSamples()), expected);
    // A refusal has to be silent as a whole: neither the rejected value nor the return of the spin
    // box to 1000 may be emitted.
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    if (emitted) {
        QCOMPARE(spy.at(0).at(0).toInt(), value);
    }
}

// The check box is ticked together with Cancel on purpose: the tick affects later questions, while
// the button still decides the current change.
void TestPlotControlPanel::dontShowAgainLastsUntilRestart()
{
    QSignalSpy spy(m_panel, &PlotControlPanel::numOfSamplesChanged);
    answerModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Both pointers are tested first, as the lines below dereference them.
        QVERIFY(box && box->checkBox());
        QCOMPARE(box->checkBox()->text(), QStringLiteral("Don't show this again."));
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::Cancel)->click();
    });
    m_spNumOfSamples->setValue(20000);
    // Cancel still refuses this change...
    QCOMPARE(m_spNumOfSamples->value(), 1000);
    QCOMPARE(spy.count(), 0);

    // ...but no later change asks.
    m_spNumOfSamples->setValue(30000);
    // No answer is queued for these two values. Both are above 10000, so they go through only
    // because the question is switched off.
    m_spNumOfSamples->setValue(40000);
    // The two signals are for 30000 and 40000; the refused 20000 sent none.
    QCOMPARE(spy.count(), 2);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // A new panel (a restart) asks again.
    PlotControlPanel fresh;
    // The first panel still exists with its question switched off, so a question from the second
    // one shows that the choice belongs to one panel object and is not shared.
    bool asked = false;
    answerModal([&](QWidget *modal) {
        asked = true;
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Apply)->click();
    });
    fresh.findChild<QSpinBox *>(QStringLiteral("spNumOfSamples"))->setValue(20000);
    QVERIFY(asked);
    QCOMPARE(fresh.numOfSamples(), 20000u);
}

// Each preset's text also names its data row, so a failure report shows which range is wrong.
void TestPlotControlPanel::rangePresets_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("rMin");
    QTest::addColumn<double>("rMax");

    int index = 0;
    for (const Preset &preset : presets) {
        QTest::newRow(preset.text) << index++ << preset.text << preset.rMin << preset.rMax;
    }
}

// Checks a preset twice: first as data stored in the combo box, then by its effect on the panel
// once chosen.
void TestPlotControlPanel::rangePresets()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(double, rMin);
    QFETCH(double, rMax);

    // Comparing the count in every row catches surplus entries at the end of the box, which no row
    // would look at.
    QCOMPARE(m_cbRangePresets->count(), int(std::size(presets)));
    QCOMPARE(m_cbRangePresets->itemText(index), text);
    const Range range = m_cbRangePresets->itemData(index).value<Range>();
    QCOMPARE(range.rMin, rMin);
    QCOMPARE(range.rMax, rMax);

    // Choosing it sets both limits and switches auto scaling off.
    QSignalSpy spy(m_panel, &PlotControlPanel::scaleChanged);
    // Setting the index from code does not emit activated(), which Qt keeps for choices made by
    // the user. The test therefore emits it by hand to stand for such a choice.
    m_cbRangePresets->setCurrentIndex(index);
    emit m_cbRangePresets->activated(index);
    QCOMPARE(m_panel->yMin(), rMin);
    QCOMPARE(m_panel->yMax(), rMax);
    QVERIFY(!m_panel->autoScale());
    QVERIFY(!spy.isEmpty());
    // Only the last signal is compared because their number varies: a preset starting at 0 leaves
    // the lower limit of a new panel unchanged, so that step sends nothing. The last one must
    // carry the complete final state.
    QCOMPARE(spy.last(), (QList<QVariant>{ false, rMin, rMax }));
}

// Follows the single steps of applying a preset to a panel that is still auto scaled, here signed
// 8 bits over the starting limits 0 and 1000.
void TestPlotControlPanel::presetOverAutoScale()
{
    QSignalSpy spy(m_panel, &PlotControlPanel::scaleChanged);
    m_cbRangePresets->setCurrentIndex(0);
    emit m_cbRangePresets->activated(0);
    // Each change goes out as it happens: lower limit, upper limit, then auto scale off.
    QCOMPARE(spy.count(), 3);
    // The upper limit is still the old 1000 at this moment, so a receiver sees a mixed range
    // before the final one arrives.
    QCOMPARE(spy.at(0), (QList<QVariant>{ true, -128.0, 1000.0 }));
    QCOMPARE(spy.at(1), (QList<QVariant>{ true, -128.0, 127.0 }));
    QCOMPARE(spy.at(2), (QList<QVariant>{ false, -128.0, 127.0 }));

    // Applying the same preset again changes nothing and emits nothing.
    spy.clear();
    // The limits already are -128 and 127 and auto scale is already off, so no widget changes its
    // value and there is nothing to report.
    emit m_cbRangePresets->activated(0);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!m_panel->autoScale());

    // Only a choice by the user applies a preset.
    m_cbRangePresets->setCurrentIndex(5);
    // Index 5 is signed 13 bits with an upper limit of 4095. Without activated() the limit has to
    // stay at 127.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_panel->yMax(), 127.0);
}

// Every step takes its signal off the front of the spy, so the empty spy at the end proves that
// each change sent exactly one.
void TestPlotControlPanel::autoScaleAndLimits()
{
    QSignalSpy spy(m_panel, &PlotControlPanel::scaleChanged);
    // The labels count as well as the spin boxes: the limits are taken as enabled when all four
    // widgets are.
    auto limitsEnabled = [this] {
        return m_spYmin->isEnabled() && m_spYmax->isEnabled()
                && m_panel->findChild<QWidget *>(QStringLiteral("lYmin"))->isEnabled()
                && m_panel->findChild<QWidget *>(QStringLiteral("lYmax"))->isEnabled();
    };
    QVERIFY(m_panel->autoScale());
    QVERIFY(!limitsEnabled());

    m_cbAutoScale->setChecked(false);
    QVERIFY(limitsEnabled());
    // Switching auto scale off sends the limits that are in the spin boxes, here the starting 0
    // and 1000.
    QCOMPARE(spy.takeFirst(), (QList<QVariant>{ false, 0.0, 1000.0 }));

    // No order is forced between the limits, and values beyond the form's 1000 are accepted.
    m_spYmin->setValue(5000);
    QCOMPARE(spy.takeFirst(), (QList<QVariant>{ false, 5000.0, 1000.0 }));
    m_spYmax->setValue(-1e9);
    QCOMPARE(spy.takeFirst(), (QList<QVariant>{ false, 5000.0, -1e9 }));

    m_cbAutoScale->setChecked(true);
    QVERIFY(!limitsEnabled());
    // Switching auto scale on sends 0 and 1 in place of the limits 5000 and -1e9 set just before,
    // so receivers must not read the user's limits from this signal.
    QCOMPARE(spy.takeFirst(), (QList<QVariant>{ true, 0.0, 1.0 }));
    QVERIFY(spy.isEmpty());
}

// Saves one panel, checks the stored keys directly and then loads them into a second panel. The
// values differ from the starting ones, so a load that did nothing would fail.
void TestPlotControlPanel::settingsRoundTrip()
{
    // Declared before the settings so that it is destroyed after them: QSettings may still write
    // its file when it goes out of scope.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    m_spNumOfSamples->setValue(5000);
    m_cbAutoScale->setChecked(false);
    m_spYmax->setValue(12.5);
    m_spYmin->setValue(-3.25);
    m_panel->saveSettings(&settings);

    // The panel opens the "Plot" group itself. The group has to be closed again before
    // loadSettings(), otherwise the keys would be searched for in a group inside it.
    settings.beginGroup("Plot");
    QCOMPARE(settings.value("numOfSamples").toInt(), 5000);
    QCOMPARE(settings.value("autoScale").toBool(), false);
    QCOMPARE(settings.value("yMax").toDouble(), 12.5);
    QCOMPARE(settings.value("yMin").toDouble(), -3.25);
    settings.endGroup();

    PlotControlPanel other;
    QSignalSpy samplesSpy(&other, &PlotControlPanel::numOfSamplesChanged);
    other.loadSettings(&settings);
    QCOMPARE(other.numOfSamples(), 5000u);
    // Loading goes out through the same signal as a change by the user. 5000 is below the
    // threshold, so no question interrupts it.
    QCOMPARE(samplesSpy.count(), 1);
    QVERIFY(!other.autoScale());
    QCOMPARE(other.yMax(), 12.5);
    QCOMPARE(other.yMin(), -3.25);

    // Missing keys keep the current values.
    QSettings empty(dir.filePath("empty.ini"), QSettings::IniFormat);
    other.loadSettings(&empty);
    QCOMPARE(other.numOfSamples(), 5000u);
    QVERIFY(!other.autoScale());
    QCOMPARE(other.yMax(), 12.5);
}

void TestPlotControlPanel::loadingDrivesTheWidgets()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.beginGroup("Plot");
    settings.setValue("numOfSamples", 50000);
    settings.setValue("autoScale", true);
    settings.setValue("yMax", 10);
    settings.setValue("yMin", -10);
    settings.endGroup();

    QSignalSpy scaleSpy(m_panel, &PlotControlPanel::scaleChanged);
    QSignalSpy samplesSpy(m_panel, &PlotControlPanel::numOfSamplesChanged);
    bool asked = false;
    answerModal([&](QWidget *modal) {
        asked = true;
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Cancel)->click();
    });
    m_panel->loadSettings(&settings);

    // A large stored number is confirmed; refusing keeps the form's value.
    QVERIFY(asked);
    QCOMPARE(m_panel->numOfSamples(), 1000u);
    QCOMPARE(samplesSpy.count(), 0);

    // Still auto scaled, with the new limits kept (disabled) for later.
    QVERIFY(m_panel->autoScale());
    QVERIFY(!m_spYmax->isEnabled());
    QCOMPARE(m_panel->yMax(), 10.0);
    QCOMPARE(m_panel->yMin(), -10.0);
    QCOMPARE(scaleSpy.count(), 2);
    QCOMPARE(scaleSpy.at(0), (QList<QVariant>{ true, 0.0, 10.0 }));
    QCOMPARE(scaleSpy.at(1), (QList<QVariant>{ true, -10.0, 10.0 }));

    // An unconvertible number keeps the current one.
    settings.beginGroup("Plot");
    settings.setValue("numOfSamples", "many");
    settings.endGroup();
    m_panel->loadSettings(&settings);
    QCOMPARE(m_panel->numOfSamples(), 1000u);
}

// The shared rows provide the columns "stored", the text in the settings, and "checked", the state
// that has to survive loading.
void TestPlotControlPanel::autoScaleNotSwitchIsKept_data()
{
    addNotSwitchRows();
}

// Only true, false, 1 and 0 switch auto scale; any other text keeps it as it is.
void TestPlotControlPanel::autoScaleNotSwitchIsKept()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);

    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.setValue("Plot/autoScale", stored);
    m_cbAutoScale->setChecked(checked);
    // Created after the check box is set, so a signal from that preparation is not counted.
    QSignalSpy spy(m_panel, &PlotControlPanel::scaleChanged);
    m_panel->loadSettings(&settings);
    QCOMPARE(m_panel->autoScale(), checked);
    QVERIFY(spy.isEmpty());
}

void TestPlotControlPanel::notNumbersAreKept_data()
{
    addNotNumberRows();
}

// The number of samples and the limits keep their values when the stored ones are no numbers.
void TestPlotControlPanel::notNumbersAreKept()
{
    QFETCH(QVariant, stored);

    m_spNumOfSamples->setValue(500);
    m_cbAutoScale->setChecked(false);
    m_spYmax->setValue(12.5);
    m_spYmin->setValue(-3.25);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    for (const char *key : { "Plot/numOfSamples", "Plot/yMax", "Plot/yMin" })
        settings.setValue(key, stored);
    QSignalSpy samplesSpy(m_panel, &PlotControlPanel::numOfSamplesChanged);
    QSignalSpy scaleSpy(m_panel, &PlotControlPanel::scaleChanged);
    m_panel->loadSettings(&settings);

    QCOMPARE(m_panel->numOfSamples(), 500u);
    QCOMPARE(m_panel->yMax(), 12.5);
    QCOMPARE(m_panel->yMin(), -3.25);
    QVERIFY(samplesSpy.isEmpty());
    QVERIFY(scaleSpy.isEmpty());
}

// Follows the colour between table, selector and model in both directions, including the states
// with no row chosen.
void TestPlotControlPanel::colorSelectorFollowsCurrentRow()
{
    ChannelInfoModel model(3);
    m_panel->setChannelInfoModel(&model);
    QCOMPARE(m_table->model(), &model);

    QVERIFY(!m_colorSelector->isEnabled());
    // With no row to edit, the selector shows a fully transparent colour rather than that of some
    // channel.
    QCOMPARE(selectorColor(*m_panel), QColor(0, 0, 0, 0));

    // Column 1 is used to show that the row alone decides which channel is edited.
    m_table->setCurrentIndex(model.index(1, 1));
    QVERIFY(m_colorSelector->isEnabled());
    QCOMPARE(selectorColor(*m_panel), QColor("#7e2dd2"));

    // The user's colour reaches the current row's channel, whichever column is current.
    m_colorSelector->setColor(Qt::green);
    QCOMPARE(model.color(1), QColor(Qt::green));
    QCOMPARE(model.color(0), QColor("#ff0056"));

    // A change made elsewhere refreshes the swatch, without writing back.
    QSignalSpy dataSpy(&model, &QAbstractItemModel::dataChanged);
    model.setData(model.index(1, 0), QColor(Qt::blue), Qt::ForegroundRole);
    QCOMPARE(selectorColor(*m_panel), QColor(Qt::blue));
    // The one signal comes from the setData() call above. A second would mean that the selector
    // had written the refreshed colour back to the model.
    QCOMPARE(dataSpy.count(), 1);

    // Names and visibility are edited in the table through the model.
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(model.setData(model.index(0, 0), "Pressure", Qt::EditRole));
    QCOMPARE(m_table->model()->data(model.index(0, 0)).toString(), QStringLiteral("Pressure"));

    // This clears the selection but leaves the current index where it is, so the selector has to
    // react to the selection as well.
    m_table->selectionModel()->clearSelection();
    QVERIFY(!m_colorSelector->isEnabled());
    QCOMPARE(selectorColor(*m_panel), QColor(0, 0, 0, 0));
}

// The selector's dialog is not modal and applies changes at once: picking another row while it
// is open must not send its changes (or the Cancel that undoes them) to that row.
void TestPlotControlPanel::colorDialogKeepsItsRow()
{
    m_panel->show();
    ChannelInfoModel model(3);
    m_panel->setChannelInfoModel(&model);
    m_table->setCurrentIndex(model.index(0, 0));

    // The dialog exists as a child of the selector before it is first shown, and the same object
    // is used for both openings below.
    auto *dialog = m_colorSelector->findChild<color_widgets::ColorDialog *>();
    QVERIFY(dialog);
    m_colorSelector->showDialog();
    QVERIFY(dialog->isVisible());
    dialog->setColor(Qt::blue);
    QCOMPARE(model.color(0), QColor(Qt::blue));

    // From here on the current row is 2, while the dialog still belongs to row 0.
    m_table->setCurrentIndex(model.index(2, 0));
    dialog->setColor(Qt::green);
    QCOMPARE(model.color(0), QColor(Qt::green));
    QCOMPARE(model.color(2), QColor("#00ae7e"));

    // Rejecting restores the colour from before the dialog was opened, #ff0056, and must do so in
    // row 0 although row 2 is current.
    dialog->reject();
    QCOMPARE(model.color(0), QColor("#ff0056"));
    QCOMPARE(model.color(2), QColor("#00ae7e"));
    // Closed, the button edits the current row again.
    QCOMPARE(selectorColor(*m_panel), QColor("#00ae7e"));
    m_colorSelector->setColor(Qt::yellow);
    QCOMPARE(model.color(2), QColor(Qt::yellow));
    QCOMPARE(model.color(0), QColor("#ff0056"));

    // Accepted, the colour stays with the row the dialog was opened for.
    m_colorSelector->showDialog();
    // The dialog was opened for row 2, so red has to end up there while row 1 keeps its default
    // colour.
    m_table->setCurrentIndex(model.index(1, 0));
    dialog->setColor(Qt::red);
    dialog->accept();
    QCOMPARE(model.color(2), QColor(Qt::red));
    QCOMPARE(model.color(1), QColor("#7e2dd2"));
}

// The three flags tell which properties the action puts back; those marked false must keep the
// values the test has set.
void TestPlotControlPanel::resetActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("colors");
    QTest::addColumn<bool>("visibility");

    QTest::newRow("Reset") << "Reset" << true << true << true;
    QTest::newRow("Reset Names") << "Reset Names" << true << false << false;
    QTest::newRow("Reset Colors") << "Reset Colors" << false << true << false;
    QTest::newRow("Show All") << "Show All" << false << false << true;
}

void TestPlotControlPanel::resetActions()
{
    QFETCH(QString, action);
    QFETCH(bool, names);
    QFETCH(bool, colors);
    QFETCH(bool, visibility);

    ChannelInfoModel model(2);
    m_panel->setChannelInfoModel(&model);
    // Moves name, colour and visibility of both channels away from their defaults, so a reset of
    // any of them can be seen.
    for (int i = 0; i < 2; i++) {
        model.setData(model.index(i, 0), QStringLiteral("x%1").arg(i), Qt::EditRole);
        model.setData(model.index(i, 0), QColor(Qt::gray), Qt::ForegroundRole);
        model.setData(model.index(i, 1), Qt::Unchecked, Qt::CheckStateRole);
    }

    auto *button = m_panel->findChild<QToolButton *>(QStringLiteral("tbReset"));
    QAction *reset = button->defaultAction();
    QCOMPARE(reset->text(), QStringLiteral("Reset"));
    QList<QAction *> menuActions = reset->menu()->actions();
    QCOMPARE(menuActions.size(), 3);
    // "Reset" is the button's own action and the menu holds the three others, so in that row the
    // loop finds no match and this starting value stays.
    QAction *chosen = reset;
    for (QAction *act : menuActions) {
        if (act->text() == action) {
            chosen = act;
        }
    }
    // Stops here if an action has been renamed; otherwise the test would go on to trigger the full
    // reset instead.
    QCOMPARE(chosen->text(), action);
    chosen->trigger();

    const QString defaultNames[] = { QStringLiteral("Channel 1"), QStringLiteral("Channel 2") };
    const QColor defaultColors[] = { QColor("#ff0056"), QColor("#7e2dd2") };
    for (unsigned i = 0; i < 2; i++) {
        QCOMPARE(model.name(i), names ? defaultNames[i] : QStringLiteral("x%1").arg(i));
        QCOMPARE(model.color(i), colors ? defaultColors[i] : QColor(Qt::gray));
        // Both channels were hidden above, so being visible now depends entirely on whether the
        // action restores visibility.
        QCOMPARE(model.isVisible(i), visibility);
    }
}

// A reset clears the table's current row; the colour button must not stay enabled with a
// colour that would go nowhere.
void TestPlotControlPanel::resetDisablesColorSelector()
{
    ChannelInfoModel model(2);
    m_panel->setChannelInfoModel(&model);
    m_table->setCurrentIndex(model.index(1, 0));
    // Gray differs from the default #7e2dd2, so the last check can tell a colour read after the
    // reset from a stale one.
    model.setData(model.index(1, 0), QColor(Qt::gray), Qt::ForegroundRole);
    QVERIFY(m_colorSelector->isEnabled());

    m_panel->findChild<QToolButton *>(QStringLiteral("tbReset"))->defaultAction()->trigger();
    QVERIFY(!m_table->currentIndex().isValid());
    QVERIFY(!m_colorSelector->isEnabled());
    QCOMPARE(selectorColor(*m_panel), QColor(0, 0, 0, 0));

    // Selecting a row again shows that row's colour.
    m_table->setCurrentIndex(model.index(1, 0));
    QVERIFY(m_colorSelector->isEnabled());
    QCOMPARE(selectorColor(*m_panel), QColor("#7e2dd2"));
}

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestPlotControlPanel)
#include "tst_plotcontrolpanel.moc"
