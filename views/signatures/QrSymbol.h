#pragma once

#include <string>

/**
    The PNG image of the QR symbol of a text: minimum version 5, error
    correction L, 8-bit hint, case-sensitive. Empty when the text cannot be
    encoded or the image cannot be written.
*/
std::string qrSymbolPng(const std::string& text);
