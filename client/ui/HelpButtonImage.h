#pragma once
// The picture of the main window's "?" button ("help.xpm"): a white question
// mark on a blue disc, 20 x 20.

// XPM data is a table of C strings by the format's definition.
static const char* const kHelpButtonImage[] = {
    "20 20 3 1",
    "  c None",
    ". c #2A5DB0",
    "X c #FFFFFF",
    "       ......       ",
    "     ..........     ",
    "    ............    ",
    "   ......XXX.....   ",
    "  ......XXXXX.....  ",
    "  .....XX...XX....  ",
    " ......XX...XX..... ",
    " ...........XX..... ",
    " ..........XX...... ",
    " .........XX....... ",
    " ........XX........ ",
    " ........XX........ ",
    " ........XX........ ",
    "  ................  ",
    "  .......XX.......  ",
    "   ......XX......   ",
    "    ............    ",
    "     ..........     ",
    "       ......       ",
    "                    ",
};
