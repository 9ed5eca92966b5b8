/*
 * Checks the table model that holds a name, a colour and a visible flag for each channel. Lowering
 * the channel count removes rows but keeps their entries, so much of the code shrinks and regrows
 * a model to see what was remembered, what a reset reaches, what a copy takes along and what is
 * saved. Other tests pin down the signals and roles that views depend on. Loading is tried on
 * hand-written settings files with missing, odd or excess values, which must neither change the
 * row count nor leave half-set channels.
 */
#include "channelinfomodel.h"
#include "settingnames.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// How many channel entries the settings file at `path` holds.
static int savedChannelEntries(const QString &path)
{
    // Reads the file through a QSettings object of its own, so the model's loading code plays no
    // part in the count.
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(SettingGroup_Channels);
    // Returns the size stored with the array, not the number of elements that have keys. endArray
    // and endGroup must then undo the two begin calls in reverse order.
    const int entries = settings.beginReadArray(SG_Channels_Channel);
    settings.endArray();
    settings.endGroup();
    return entries;
}

class TestChannelInfoModel : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void tableLayout();
    void setDataEmitsOneRole_data();
    void setDataEmitsOneRole();
    void outOfRange();
    void rememberedChannelsComeBackVisible();
    void growingBeyondRememberedEntries();
    void resetsCoverRememberedEntries();
    void copyHasRowsOnly();
    void fromNames();
    void saveAndLoadRoundTrip();
    void loadSettings_data();
    void loadSettings();
    void loadKeepsNoMoreEntriesThanChannels();

private:
    // One directory for the whole test object, not a fresh one for each test, so the tests that
    // write files must use different names.
    QTemporaryDir m_dir;
};

void TestChannelInfoModel::defaults()
{
    ChannelInfoModel model(3);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.channelNames(), (QStringList{ "Channel 1", "Channel 2", "Channel 3" }));
    // The first three colours of the table. A default colour depends on the channel's position
    // alone, which later tests use when they expect #7e2dd2 for channel 2.
    const char *expected[] = { "#ff0056", "#7e2dd2", "#00ae7e" };
    for (int i = 0; i < 3; i++) {
        QCOMPARE(model.color(i), QColor(expected[i]));
        QVERIFY(model.isVisible(i));
    }

    // The 33rd channel starts the colour table again.
    model.setNumOfChannels(33);
    QCOMPARE(model.color(31), QColor("#00ffc6"));
    QCOMPARE(model.color(32), QColor("#ff0056"));
    QCOMPARE(model.name(32), QString("Channel 33"));
}

// Column 0 holds the name and column 1 the check box, while the colour is the foreground of both.
// Roles that don't belong to a column must give an invalid variant, or a view would draw a stray
// check box or text.
void TestChannelInfoModel::tableLayout()
{
    ChannelInfoModel model(2);
    QCOMPARE(model.data(model.index(1, 0)), QVariant("Channel 2"));
    QCOMPARE(model.data(model.index(1, 0), Qt::EditRole), QVariant("Channel 2"));
    QCOMPARE(model.data(model.index(1, 1), Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    QCOMPARE(model.data(model.index(1, 1), Qt::ForegroundRole), QVariant(QColor("#7e2dd2")));
    QCOMPARE(model.data(model.index(1, 0), Qt::ForegroundRole), QVariant(QColor("#7e2dd2")));
    QVERIFY(!model.data(model.index(1, 1), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(model.index(1, 0), Qt::CheckStateRole).isValid());

    QCOMPARE(model.headerData(0, Qt::Horizontal), QVariant("Channel"));
    QCOMPARE(model.headerData(1, Qt::Horizontal), QVariant("Visible"));
    // Row headers count from 1, so section 1 reads "2". Section 2 is past the last of the two rows
    // and gives nothing.
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QString("2"));
    QVERIFY(!model.headerData(2, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    const Qt::ItemFlags common =
            Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsSelectable;
    // The flags decide what a view lets the user do: the name can be edited as text, the visible
    // column can just be ticked.
    QCOMPARE(model.flags(model.index(0, 0)), common | Qt::ItemIsEditable);
    QCOMPARE(model.flags(model.index(0, 1)), common | Qt::ItemIsUserCheckable);
}

void TestChannelInfoModel::setDataEmitsOneRole_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("name") << 0 << int(Qt::EditRole) << QVariant("Speed");
    QTest::newRow("name by display role") << 0 << int(Qt::DisplayRole) << QVariant("Speed");
    QTest::newRow("hide") << 1 << int(Qt::CheckStateRole) << QVariant(int(Qt::Unchecked));
    // The model stores visibility as a yes or no, and just the full check mark means yes.
    QTest::newRow("partly checked hides")
            << 1 << int(Qt::CheckStateRole) << QVariant(int(Qt::PartiallyChecked));
    // The colour is set through column 1 here and through column 0 in later tests; both must reach
    // the same channel.
    QTest::newRow("colour") << 1 << int(Qt::ForegroundRole) << QVariant(QColor(Qt::blue));
}

void TestChannelInfoModel::setDataEmitsOneRole()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);

    ChannelInfoModel model(2);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex index = model.index(1, column);
    QVERIFY(model.setData(index, value, role));
    // One signal for one cell, naming exactly the role that was passed in. More signals or wider
    // ranges would make views repaint or reload for nothing.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toModelIndex(), index);
    QCOMPARE(spy[0][1].toModelIndex(), index);
    QCOMPARE(spy[0][2].value<QVector<int>>(), QVector<int>{ role });

    // Reads the value back through the plain getters, so a setData that emits the signal without
    // storing anything still fails. Both visibility rows hide the channel, hence the single check
    // at the end.
    if (role == Qt::ForegroundRole)
        QCOMPARE(model.color(1), value.value<QColor>());
    else if (column == 0)
        QCOMPARE(model.name(1), value.toString());
    else
        QVERIFY(!model.isVisible(1));
}

void TestChannelInfoModel::outOfRange()
{
    ChannelInfoModel model(2);
    model.setNumOfChannels(3);
    model.setNumOfChannels(2); // entry 2 is remembered, but no row
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    // An index of the row just past the end, as a view may still hold one after a removal.
    ChannelInfoModel larger(3);
    // The model under test would not hand out an index for a row it doesn't have, so a larger
    // model supplies one. It is valid in itself, which means data() and setData() have to check
    // the row against the row count and not against the entries they remember.
    const QModelIndex beyond = larger.index(2, 0);
    QVERIFY(!model.data(beyond).isValid());
    QVERIFY(!model.setData(beyond, "x"));
    QVERIFY(!model.data(model.index(2, 0)).isValid());
    // A valid cell with a role it doesn't support: text for the check box column, then a tool tip
    // for the name. Both must be refused without a signal.
    QVERIFY(!model.setData(model.index(0, 1), "x", Qt::EditRole));
    QVERIFY(!model.setData(model.index(0, 0), true, Qt::ToolTipRole));
    QCOMPARE(spy.count(), 0);
    // The getter still reaches the remembered entry, which shows that the refused setData above
    // left it untouched.
    QCOMPARE(model.name(2), QString("Channel 3"));
}

void TestChannelInfoModel::rememberedChannelsComeBackVisible()
{
    ChannelInfoModel model(3);
    model.setData(model.index(1, 0), "Pressure");
    model.setData(model.index(1, 1), int(Qt::Unchecked), Qt::CheckStateRole);
    model.setData(model.index(1, 0), QColor(Qt::green), Qt::ForegroundRole);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Going from 3 rows to 1 removes rows 1 and 2 in a single step. The signal's arguments after
    // the parent are the first and last row, both inclusive.
    model.setNumOfChannels(1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][1].toInt(), 1);
    QCOMPARE(removed[0][2].toInt(), 2);

    model.setNumOfChannels(3);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 1);
    QCOMPARE(inserted[0][2].toInt(), 2);
    QCOMPARE(model.name(1), QString("Pressure"));
    QCOMPARE(model.color(1), QColor(Qt::green));
    // Name and colour come back as they were, but the visible flag doesn't: the channel was hidden
    // before it went away and is shown on its return.
    QVERIFY(model.isVisible(1));

    // Setting the current count again must be silent, so the total stays at one removal and one
    // insertion.
    model.setNumOfChannels(3);
    QCOMPARE(inserted.count() + removed.count(), 2);
}

void TestChannelInfoModel::growingBeyondRememberedEntries()
{
    ChannelInfoModel model(3);
    model.setData(model.index(2, 0), "Third");
    model.setNumOfChannels(1);
    // From 1 to 5 rows with 3 entries remembered: channels 2 and 3 come from memory, 4 and 5 are
    // created with the defaults of their positions.
    model.setNumOfChannels(5);
    QCOMPARE(model.channelNames(),
            (QStringList{ "Channel 1", "Channel 2", "Third", "Channel 4", "Channel 5" }));
    QCOMPARE(model.color(3), QColor("#fe8900"));
    QCOMPARE(model.color(4), QColor("#ff937e"));

    // Exactly five entries: a sixth would be a fresh default one.
    model.setData(model.index(4, 0), "Fifth");
    model.setNumOfChannels(6);
    QCOMPARE(model.name(4), QString("Fifth"));
    QCOMPARE(model.name(5), QString("Channel 6"));
}

void TestChannelInfoModel::resetsCoverRememberedEntries()
{
    ChannelInfoModel model(4);
    // Gives all four channels values that differ from the defaults in every property, so the
    // resets below can be told apart.
    for (int i = 0; i < 4; i++) {
        model.setData(model.index(i, 0), QString("n%1").arg(i));
        model.setData(model.index(i, 0), QColor(Qt::black), Qt::ForegroundRole);
        model.setData(model.index(i, 1), int(Qt::Unchecked), Qt::CheckStateRole);
    }
    // Channels 3 and 4 lose their rows. The checks on index 3 therefore look at an entry that no
    // view can see at the moment.
    model.setNumOfChannels(2);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Each reset touches one property: after the names are reset the colour is still black, and
    // after the colours the channel is still hidden.
    model.resetNames();
    QCOMPARE(model.name(3), QString("Channel 4"));
    QCOMPARE(model.color(3), QColor(Qt::black));
    model.resetColors();
    QCOMPARE(model.color(3), QColor("#fe8900"));
    QVERIFY(!model.isVisible(3));
    model.resetVisibility();
    QVERIFY(model.isVisible(3));
    // One modelReset for each of the three calls. resetInfos() further down restores all three
    // properties and must also emit just one, making four.
    QCOMPARE(reset.count(), 3);

    model.setData(model.index(1, 0), "x");
    model.setData(model.index(1, 0), QColor(Qt::black), Qt::ForegroundRole);
    model.setData(model.index(1, 1), int(Qt::Unchecked), Qt::CheckStateRole);
    model.resetInfos();
    QCOMPARE(model.name(1), QString("Channel 2"));
    QCOMPARE(model.color(1), QColor("#7e2dd2"));
    QVERIFY(model.isVisible(1));
    QCOMPARE(reset.count(), 4);
}

void TestChannelInfoModel::copyHasRowsOnly()
{
    // Declared before the model on purpose: locals are destroyed in reverse order, so the model
    // leaves its parent before the owner goes. The other way round the owner would delete an
    // object on the stack.
    QObject owner;
    ChannelInfoModel model(3, &owner);
    model.setData(model.index(0, 0), "A");
    model.setData(model.index(0, 0), QColor(Qt::cyan), Qt::ForegroundRole);
    model.setData(model.index(0, 1), int(Qt::Unchecked), Qt::CheckStateRole);
    model.setData(model.index(2, 0), "Remembered");
    model.setNumOfChannels(2);

    // The copy gets the same parent, which deletes it at the end of the test, so there is no
    // delete here.
    ChannelInfoModel *copy = new ChannelInfoModel(model);
    QCOMPARE(copy->parent(), &owner);
    QCOMPARE(copy->rowCount(), 2);
    QCOMPARE(copy->channelNames(), (QStringList{ "A", "Channel 2" }));
    QCOMPARE(copy->color(0), QColor(Qt::cyan));
    QVERIFY(!copy->isVisible(0));
    // The copy took over two rows and no remembered entries. Growing it gives a default third
    // channel, whereas the source would bring back "Remembered".
    copy->setNumOfChannels(3);
    QCOMPARE(copy->name(2), QString("Channel 3"));
}

void TestChannelInfoModel::fromNames()
{
    ChannelInfoModel model(QStringList{ "x", "y" });
    QVERIFY(!model.parent());
    QCOMPARE(model.channelNames(), (QStringList{ "x", "y" }));
    QCOMPARE(model.color(1), QColor("#7e2dd2"));
    QVERIFY(model.isVisible(1));
}

void TestChannelInfoModel::saveAndLoadRoundTrip()
{
    const QString path = m_dir.filePath("roundtrip.ini");
    {
        // The block ends before the file is read again, since the QSettings destructor is what
        // makes sure the data is written.
        ChannelInfoModel model(3);
        model.setData(model.index(0, 0), "Left");
        model.setData(model.index(1, 0), QColor("#123456"), Qt::ForegroundRole);
        model.setData(model.index(2, 1), int(Qt::Unchecked), Qt::CheckStateRole);
        model.setData(model.index(2, 0), "Gone");
        model.setNumOfChannels(2); // the third entry is remembered, and saved too
        QSettings settings(path, QSettings::IniFormat);
        model.saveSettings(&settings);
    }

    QCOMPARE(savedChannelEntries(path), 3);

    QSettings settings(path, QSettings::IniFormat);
    // Loads three entries into a model with one row. The row count stays at 1, and the other two
    // entries appear as the model grows.
    ChannelInfoModel model(1);
    model.loadSettings(&settings);
    QCOMPARE(model.rowCount(), 1);
    model.setNumOfChannels(3);
    QCOMPARE(model.channelNames(), (QStringList{ "Left", "Channel 2", "Gone" }));
    QCOMPARE(model.color(1), QColor("#123456"));
    // A channel coming back is shown again, whatever was stored.
    QVERIFY(model.isVisible(2));
}

// Each model starts with "Old 1", red and hidden, and "Old 2" with default colour and visible. An
// expected "Old" name therefore means the row was not touched, a "Channel" name that it was set to
// its defaults. The length of the name list is the row count at which the result is read.
void TestChannelInfoModel::loadSettings_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QColor>>("colors");
    QTest::addColumn<QList<bool>>("visible");
    QTest::addColumn<int>("changedRows");

    const QColor c0("#ff0056"), c1("#7e2dd2"), c2("#00ae7e");

    QTest::newRow("no group") << "[Other]\nkey=1\n"
                              << QStringList{ "Old 1", "Old 2" } << QList<QColor>{ Qt::red, c1 }
                              << QList<bool>{ false, true } << 0;
    QTest::newRow("empty array") << "[Channels]\nchannel\\size=0\n"
                                 << QStringList{ "Old 1", "Old 2" } << QList<QColor>{ Qt::red, c1 }
                                 << QList<bool>{ false, true } << 0;
    // An element without keys doesn't mean "leave as is": row 0 loses its old name, its red and
    // its hidden state.
    QTest::newRow("missing keys give the channel's defaults")
            << "[Channels]\nchannel\\size=2\nchannel\\2\\name=Second\n"
            << QStringList{ "Channel 1", "Second" } << QList<QColor>{ c0, c1 }
            << QList<bool>{ true, true } << 2;
    // The array has one element, so row 1 keeps "Old 2" and just one row is reported as changed.
    QTest::newRow("plain colour names")
            << "[Channels]\nchannel\\size=1\nchannel\\1\\color=#00ff00\n"
               "channel\\1\\visible=false\n"
            << QStringList{ "Channel 1", "Old 2" } << QList<QColor>{ QColor("#00ff00"), c1 }
            << QList<bool>{ false, true } << 1;
    // The number 42 is taken as text, and a colour that can't be parsed falls back to the default.
    // For the flag, "maybe" counts as visible and "0" as hidden.
    QTest::newRow("wrong types")
            << "[Channels]\nchannel\\size=2\nchannel\\1\\name=42\nchannel\\1\\color=nonsense\n"
               "channel\\1\\visible=maybe\nchannel\\2\\color=17\nchannel\\2\\visible=0\n"
            << QStringList{ "42", "Channel 2" } << QList<QColor>{ c0, c1 }
            << QList<bool>{ true, false } << 2;
    // An empty value or one of another type is no answer to the question, so the default, visible,
    // applies. A plain conversion to bool would have hidden both channels.
    QTest::newRow("visibility neither true nor false")
            << "[Channels]\nchannel\\size=2\nchannel\\1\\visible=\nchannel\\2\\visible=@Size(1 2)\n"
            << QStringList{ "Channel 1", "Channel 2" } << QList<QColor>{ c0, c1 }
            << QList<bool>{ true, true } << 2;
    // Colours as streamed by Qt: type 67, then spec, alpha, red, green, blue and padding.
    QTest::newRow("colour with an unknown spec")
            << "[Channels]\nchannel\\size=2\n"
               "channel\\1\\color=@Variant(\\0\\0\\0\\x43*\\xff\\xff\\0\\0\\0\\0\\0\\0\\0\\0)\n"
               "channel\\2\\color=@Variant(\\0\\0\\0\\x43\\x7f\\xff\\xff\\0\\0\\0\\0\\0\\0\\0\\0)\n"
            << QStringList{ "Channel 1", "Channel 2" } << QList<QColor>{ c0, c1 }
            << QList<bool>{ true, true } << 2;
    QTest::newRow("colour without a spec")
            << "[Channels]\nchannel\\size=1\n"
               "channel\\1\\color=@Variant(\\0\\0\\0\\x43\\xff\\xff\\xff\\0\\0\\0\\0\\0\\0\\0\\0)\n"
            << QStringList{ "Channel 1", "Old 2" } << QList<QColor>{ c0, c1 }
            << QList<bool>{ true, true } << 1;
    // The third element has no row yet, so two changes are reported, but it is remembered and its
    // name appears once the model grows. Its stored "false" gives way, as a returning channel is
    // shown.
    QTest::newRow("more elements than rows")
            << "[Channels]\nchannel\\size=3\nchannel\\1\\name=A\nchannel\\2\\name=B\n"
               "channel\\3\\name=C\nchannel\\3\\visible=false\n"
            << QStringList{ "A", "B", "C" } << QList<QColor>{ c0, c1, c2 }
            << QList<bool>{ true, true, true } << 2;
    // A size that can't be read counts as zero, so the name given for element 1 is ignored and the
    // model keeps its state.
    QTest::newRow("size not a number")
            << "[Channels]\nchannel\\size=many\nchannel\\1\\name=A\n"
            << QStringList{ "Old 1", "Old 2" } << QList<QColor>{ Qt::red, c1 }
            << QList<bool>{ false, true } << 0;
}

// A hand-written file: loading never changes the row count, and keys missing or of the wrong
// type fall back to the channel's defaults through the usual conversions, without a crash.
void TestChannelInfoModel::loadSettings()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, names);
    QFETCH(QList<QColor>, colors);
    QFETCH(QList<bool>, visible);
    QFETCH(int, changedRows);

    // Named after the data row, because the directory is shared and a leftover file from another
    // row would be read otherwise.
    const QString path = m_dir.filePath(QString("%1.ini").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    // Closing flushes the text to disk before QSettings opens the same path.
    file.close();

    ChannelInfoModel model(2);
    model.setData(model.index(0, 0), "Old 1");
    model.setData(model.index(1, 0), "Old 2");
    model.setData(model.index(0, 0), QColor(Qt::red), Qt::ForegroundRole);
    model.setData(model.index(0, 1), int(Qt::Unchecked), Qt::CheckStateRole);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    QSettings settings(path, QSettings::IniFormat);
    model.loadSettings(&settings);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(spy.count(), changedRows);
    // One signal for each changed row, starting at row 0, and spanning both columns. The roles are
    // compared as a vector, so their order counts as well.
    for (int i = 0; i < spy.count(); i++) {
        QCOMPARE(spy[i][0].toModelIndex(), model.index(i, 0));
        QCOMPARE(spy[i][1].toModelIndex(), model.index(i, 1));
        QCOMPARE(spy[i][2].value<QVector<int>>(),
                (QVector<int>{
                        Qt::DisplayRole, Qt::EditRole, Qt::ForegroundRole, Qt::CheckStateRole }));
    }

    // No change for the rows that expect two names. For the one with three it brings in the
    // remembered third entry, so that it can be checked too.
    model.setNumOfChannels(names.size());
    QCOMPARE(model.channelNames(), names);
    for (int i = 0; i < names.size(); i++) {
        QCOMPARE(model.color(i), colors[i]);
        QCOMPARE(model.isVisible(i), visible[i]);
    }
}

void TestChannelInfoModel::loadKeepsNoMoreEntriesThanChannels()
{
    const QString path = m_dir.filePath("many.ini");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Array elements count from 1 in the file, so element 32 is channel index 31, the last one
        // kept. Element 40 has a name of its own, to show that it is the limit, and not a lack of
        // data, that drops it.
        file.write("[Channels]\nchannel\\size=100\nchannel\\32\\name=Last\n"
                   "channel\\40\\name=Beyond\n");
    }
    ChannelInfoModel model(2);
    QSettings settings(path, QSettings::IniFormat);
    model.loadSettings(&settings);
    model.setNumOfChannels(32);
    QCOMPARE(model.name(31), QStringLiteral("Last"));

    const QString savedPath = m_dir.filePath("saved.ini");
    {
        QSettings saved(savedPath, QSettings::IniFormat);
        // Saving writes remembered entries as well as rows, so the count in the new file shows how
        // many entries the model really holds: 32 out of the 100 announced.
        model.saveSettings(&saved);
    }
    QCOMPARE(savedChannelEntries(savedPath), 32);
}

// Provides main() and runs the private slots in the order of their declaration, with any function
// ending in _data supplying rows to the test of the same name.
QTEST_MAIN(TestChannelInfoModel)
#include "tst_channelinfomodel.moc"
