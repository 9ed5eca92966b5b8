/*
 * Supplies the strings under which values lie in a settings store, in blocks of one group name
 * followed by the keys that belong to it. A key's text is unique only within its block, so it
 * identifies a value only together with its group. The constants can be renamed freely, but a
 * changed string no longer finds what was stored under the former one, and reading then meets a
 * missing key.
 */
#pragma once

// Names of every settings group and key. Each is a file-static character array, so every
// source file that includes this header has its own copy; components never spell a group
// or key as a literal.

static const char SettingGroup_MainWindow[] = "MainWindow";
static const char SG_MainWindow_Size[] = "size";
static const char SG_MainWindow_Pos[] = "pos";
static const char SG_MainWindow_ActivePanel[] = "activePanel";
static const char SG_MainWindow_HidePanels[] = "hidePanels";
static const char SG_MainWindow_Maximized[] = "maximized";
static const char SG_MainWindow_State[] = "state";

static const char SettingGroup_Port[] = "Port";
static const char SG_Port_SelectedPort[] = "selectedPort";
static const char SG_Port_BaudRate[] = "baudRate";
static const char SG_Port_Parity[] = "parity";
static const char SG_Port_DataBits[] = "dataBits";
static const char SG_Port_StopBits[] = "stopBits";
static const char SG_Port_FlowControl[] = "flowControl";

static const char SettingGroup_DataFormat[] = "DataFormat";
static const char SG_DataFormat_Format[] = "format";

// QSettings nests groups at a slash, not at an underscore, so this is a group of its own beside
// "DataFormat" and not a part of it: opening one does not reach the other's keys.
static const char SettingGroup_Binary[] = "DataFormat_Binary";
static const char SG_Binary_NumOfChannels[] = "numOfChannels";
static const char SG_Binary_NumberFormat[] = "numberFormat";
static const char SG_Binary_Endianness[] = "endianness";

static const char SettingGroup_ASCII[] = "DataFormat_ASCII";
static const char SG_ASCII_NumOfChannels[] = "numOfChannels";

// The keys "numOfChannels", "numberFormat" and "endianness" have the same text here as in the
// binary group. The group alone keeps them apart, so a value stored for one format leaves the
// other's unchanged.
static const char SettingGroup_CustomFrame[] = "DataFormat_CustomFrame";
static const char SG_CustomFrame_NumOfChannels[] = "numOfChannels";
static const char SG_CustomFrame_FrameStart[] = "frameStart";
static const char SG_CustomFrame_FixedSize[] = "fixedSize";
static const char SG_CustomFrame_FrameSize[] = "frameSize";
static const char SG_CustomFrame_NumberFormat[] = "numberFormat";
static const char SG_CustomFrame_Endianness[] = "endianness";
static const char SG_CustomFrame_Checksum[] = "checksum";
static const char SG_CustomFrame_DebugMode[] = "debugMode";

static const char SettingGroup_Channels[] = "Channels";
static const char SG_Channels_Channel[] = "channel";
static const char SG_Channels_Name[] = "name";
static const char SG_Channels_Color[] = "color";
static const char SG_Channels_Visible[] = "visible";

static const char SettingGroup_Plot[] = "Plot";
static const char SG_Plot_NumOfSamples[] = "numOfSamples";
static const char SG_Plot_AutoScale[] = "autoScale";
static const char SG_Plot_YMax[] = "yMax";
static const char SG_Plot_YMin[] = "yMin";
static const char SG_Plot_DarkBackground[] = "darkBackground";
static const char SG_Plot_Grid[] = "grid";
static const char SG_Plot_MinorGrid[] = "minorGrid";
static const char SG_Plot_Legend[] = "legend";
static const char SG_Plot_MultiPlot[] = "multiPlot";

static const char SettingGroup_Commands[] = "Commands";
static const char SG_Commands_Command[] = "command";
// The channels group has a "name" key too, so this one must be used with the commands group open.
static const char SG_Commands_Name[] = "name";
static const char SG_Commands_Type[] = "type";
static const char SG_Commands_Data[] = "data";

static const char SettingGroup_Record[] = "Record";
static const char SG_Record_AutoIncrement[] = "autoIncrement";
static const char SG_Record_RecordPaused[] = "recordPaused";
static const char SG_Record_StopOnClose[] = "stopOnClose";
static const char SG_Record_Header[] = "header";
static const char SG_Record_Separator[] = "separator";
static const char SG_Record_DisableBuffering[] = "disableBuffering";
