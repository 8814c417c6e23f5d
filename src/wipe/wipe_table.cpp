// The table of patterns, all of it constant data: nothing runs when the library is loaded.
#include "jx/wipe/wipe_patterns.h"

// Each pattern is a single shared object, and constinit makes the compiler reject it unless it can
// be initialized at compile time. A constructor that needs run-time work therefore stops the build
// here. The objects are not const, though, so they stay writable.
constinit Wipe000 SelWipe::m_wipe000;
constinit Wipe001 SelWipe::m_wipe001;
constinit Wipe002 SelWipe::m_wipe002;
constinit Wipe003 SelWipe::m_wipe003;
constinit Wipe004 SelWipe::m_wipe004;
constinit Wipe005 SelWipe::m_wipe005;
constinit Wipe006 SelWipe::m_wipe006;
constinit Wipe007 SelWipe::m_wipe007;
constinit Wipe008 SelWipe::m_wipe008;
constinit Wipe021 SelWipe::m_wipe021;
constinit Wipe022 SelWipe::m_wipe022;
constinit Wipe023 SelWipe::m_wipe023;
constinit Wipe024 SelWipe::m_wipe024;
constinit Wipe025 SelWipe::m_wipe025;
constinit Wipe026 SelWipe::m_wipe026;
constinit Wipe041 SelWipe::m_wipe041;
constinit Wipe042 SelWipe::m_wipe042;
constinit Wipe045 SelWipe::m_wipe045;
constinit Wipe046 SelWipe::m_wipe046;
constinit Wipe061 SelWipe::m_wipe061;
constinit Wipe071 SelWipe::m_wipe071;
constinit Wipe072 SelWipe::m_wipe072;
constinit Wipe073 SelWipe::m_wipe073;
constinit Wipe074 SelWipe::m_wipe074;
constinit Wipe101 SelWipe::m_wipe101;
constinit Wipe102 SelWipe::m_wipe102;
// Stands between 102 and 120 because the table lists it as 119, a number its name does not carry.
constinit WipeC SelWipe::m_wipec;
constinit Wipe120 SelWipe::m_wipe120;
constinit WipeR SelWipe::m_wiper;
constinit WipeRL SelWipe::m_wiperl;
constinit Wipe901 SelWipe::m_wipe901;
constinit Wipe902 SelWipe::m_wipe902;
constinit Wipe903 SelWipe::m_wipe903;
constinit Wipe999 SelWipe::m_wipe999;

// The extra element is the closing row of nulls. A scan has to stop at the null pointer or label,
// since the number 0 also belongs to the first pattern. The second field repeats the number that
// opens the label and is not the index: the two agree up to 8, but 021 sits at index 9. One row
// too many fails to compile, while a missing row silently leaves a zeroed element at the end. A
// new pattern thus needs its definition above, its row here and room in NUMBER_OF_WIPES.
constinit const WipeEntry SelWipe::m_wipes[NUMBER_OF_WIPES + 1] = {
    {&m_wipe000, 0, 0, "000 - Default"},
    {&m_wipe001, 1, 0, "001 - Vertical left to right"},
    {&m_wipe002, 2, 0, "002 - Horizontal top to bottom"},
    {&m_wipe003, 3, 0, "003 - From top left"},
    {&m_wipe004, 4, 0, "004 - From top right"},
    {&m_wipe005, 5, 0, "005 - From bottom right"},
    {&m_wipe006, 6, 0, "006 - From bottom left"},
    {&m_wipe007, 7, 3, "007 - In from four corners"},
    {&m_wipe008, 8, 3, "008 - From four centers"},
    {&m_wipe021, 21, 1, "021 - Barn doors"},
    {&m_wipe022, 22, 2, "022 - Vertical barn doors"},
    {&m_wipe023, 23, 1, "023 - From top center"},
    {&m_wipe024, 24, 2, "024 - From right center"},
    {&m_wipe025, 25, 1, "025 - From bottom center"},
    {&m_wipe026, 26, 2, "026 - From left center"},
    {&m_wipe041, 41, 8, "041 - Diagonal from top left"},
    {&m_wipe042, 42, 8, "042 - Diagonal from top right"},
    {&m_wipe045, 45, 1, "045 - Double diagonal bottom left to top right"},
    {&m_wipe046, 46, 1, "046 - Double diagonal top left to bottom right"},
    {&m_wipe061, 61, 1, "061 - Triangle from top center"},
    {&m_wipe071, 71, 2, "071 - Ragged edge left to right"},
    {&m_wipe072, 72, 1, "072 - Ragged edge top to bottom"},
    {&m_wipe073, 73, 2, "073 - Ragged barn doors"},
    {&m_wipe074, 74, 1, "074 - Ragged vertical barn doors"},
    {&m_wipe101, 101, 11, "101 - Center box"},
    {&m_wipe102, 102, 11, "102 - Diamond"},
    {&m_wipec, 119, 11, "119 - Circle"},
    {&m_wipe120, 120, 11, "120 - Ellipse"},
    {&m_wiper, 203, 3, "203 - Radial"},
    {&m_wiperl, 234, 2, "234 - Radial from left"},
    {&m_wipe901, 901, 32, "901 - Horizontal Bands"},
    {&m_wipe902, 902, 32, "902 - Horizontal Blinds"},
    {&m_wipe903, 903, 16, "903 - Vertical Blinds"},
    {&m_wipe999, 999, 3, "999 - Plasma"},
    {nullptr, 0, 0, nullptr},
};
