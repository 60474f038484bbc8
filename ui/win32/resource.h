#pragma once
// Resource ids of the program: the main window's dialog template and its icons. Shared by the
// resource script and the window code.
#define IDD_BUILDER 102
#define IDI_TARVOS 128
#define IDI_ADD_FILES 134
#define IDI_REMOVE 135

// The controls' ids, for the resource script only: C++ code names them through ControlId in
// ui/window_layer.h, whose values these repeat (the dialog tests check them against each other).
#ifdef RC_INVOKED
#define IDC_GAME_LIST 1000
#define IDC_ADD_FILES 1002
#define IDC_SRAM 1007
#define IDC_MODE21 1008
#define IDC_PAL 1009
#define IDC_SCROLL_ADDRESS1 1013
#define IDC_SCROLL_ADDRESS2 1014
#define IDC_SAVE 1020
#define IDC_TITLE 1023
#define IDC_REMOVE 1026
#define IDC_FILE_NAME 1029
#define IDC_16BIT 1031
#define IDC_EVEN_MORE_SETTINGS 1032
#define IDC_ROM_SIZE 1035
#define IDC_TOTAL 1036
#define IDC_REMEMBER_LIST 1039
#define IDC_SORT 1040
#define IDC_QUICK_BUILD 1043
#define IDC_MOVE 1047
#define IDC_SCROLL_SCALE 1049
#define IDC_SCROLL_OFFSET 1050
#define IDC_MORE_SETTINGS 1051
#define IDC_DIFFERENCE 1053
#define IDC_EVEN_MORE_LABEL 1054
#endif
