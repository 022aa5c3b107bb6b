// The values of the Excel automation that the range item takes: font attributes,
// the edges that carry a border, the border weight and its line style. Sets are bit
// masks of the enumerators.
#pragma once

#include <cstdint>

enum TOpXlFontAttribute : uint32_t { xlfaBold = 1, xlfaItalic = 2, xlfaUnderline = 4 };
using TOpXlFontAttributes = uint32_t;

enum TOpXlBorder : uint32_t { xlbLeft = 1, xlbRight = 2, xlbTop = 4, xlbBottom = 8 };
using TOpXlBorders = uint32_t;

enum TOpXlBorderWeight : uint8_t { xlbwHairline, xlbwThin, xlbwMedium, xlbwThick };

enum TOpXlBorderLineStyle : uint8_t { xlblsNone, xlblsContinuous, xlblsDash, xlblsDot, xlblsDouble };
