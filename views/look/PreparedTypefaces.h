#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    Typefaces opened ahead of the first text, which serve in place of the framework's own typeface of the same
    family and style: the program's look and feel asks here before it hands out the framework's choice, so the
    framework still decides which family and style a font gets. Message thread only.
*/
namespace preparedtypefaces
{
/** Adds typefaces to those offered. */
void offer(const std::vector<juce::Typeface::Ptr>& typefaces);

/** The offered typeface of chosen's family and style, else chosen. */
juce::Typeface::Ptr inPlaceOf(const juce::Typeface::Ptr& chosen);

/** Offers none any more (those in use stay alive with their users). */
void withdraw();
} // namespace preparedtypefaces
