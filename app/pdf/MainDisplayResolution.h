#pragma once

/**
    The main display's resolution in dots per inch, rounded to the nearest
    whole number (halves to even): the first display flagged as the main one,
    else the first display; 96 when there is no display. Message thread only.
*/
int mainDisplayDotsPerInch();
