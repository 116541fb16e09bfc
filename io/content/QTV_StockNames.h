// The names of the figure host's built-in items that content files write as
// "GetStringRes(table,row)": body parts (1024), cameras (1025), props (1026),
// lights (1027), channel names (1028), texture names (1029), hand poses
// (1037) and one geometry path (1052, row 24). Rows count from 1.
#pragma once

#include <string>

// The row's text, or the empty text for any other table or row.
std::string GetStockName(int table, int index);
// The same as a constant text (never null) for the stock-name slot.
const char* QTV_StockNameText(int table, int index);

std::string GetStockBodyPartName(int index);
std::string GetStockCameraName(int index);
std::string GetStockPropName(int index);
std::string GetStockChannelName(int index);
std::string GetStockTextureName(int index);
std::string GetStockHandPoseName(int index);
