// The host's stock-name tables, and the slot through which GetStringRes
// reaches them once the io library is registered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QTV_IOLibrary.h"
#include "base/QTV_Random.h"
#include "content/QTV_StockNames.h"

namespace {

TEST(StockNames, RowsOfEveryTable) {
  struct Case {
    int table;
    int index;
    const char* text;
  };
  // Rows count from 1, so index 0, -1 and the one past the last row all answer with an empty text,
  // as do tables without rows. Some neighbouring rows carry the same text, such as 34 and 35 of
  // table 1028, so a repeated name is no sign of a wrong index.
  const Case cases[] = {
      {1024, 1, "Body"},          {1024, 105, "nullMatSphere"}, {1024, 0, ""},           {1024, 106, ""},
      {1025, 18, "Shadow Cam Lite 4"}, {1025, 7, "Shadow Lite 1 Cam"}, {1026, 10, "UNIVERSE"}, {1026, 11, ""},
      {1027, 1, "Light 1"},       {1027, 3, "Light 3"},         {1027, 4, ""},           {1028, 34, "yTranB"},
      {1028, 35, "yTranB"},       {1028, 53, "Up-Down"},        {1028, 54, ""},          {1029, 47, "f4 man bump"},
      {1029, 48, "f4 man bump"},  {1029, 60, "snakelo"},        {1029, 61, ""},          {1037, 16, "Pont"},
      {1037, 20, "OK"},           {1037, 21, ""},               {1052, 1, ""},           {1052, 25, ""},
      {1030, 1, ""},              {1036, 1, ""},                {1053, 24, ""},          {1024, -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetStockName(c.table, c.index), c.text) << c.table << "," << c.index;
  // Only the beginning and the ending of this path are checked, not the whole text.
  const std::string geometry = GetStockName(1052, 24);
  EXPECT_EQ(geometry.rfind(":Runtime:Geometries:", 0), 0u);
  EXPECT_EQ(geometry.substr(geometry.size() - 4), ".obj");
  EXPECT_EQ(GetStockHandPoseName(16), "Pont");
  // Rows 51 and 52 differ only in the case of the first letter, so the two must not be merged.
  EXPECT_EQ(GetStockChannelName(51), "Curve");
  EXPECT_EQ(GetStockChannelName(52), "curve");
}

TEST(StockNames, GetStringResAnswersOnceTheIoLibraryIsRegistered) {
  // Has to run first, since it fills the slot that GetStringRes asks.
  QTV_RegisterIOLibrary();
  char buffer[256];
  std::strcpy(buffer, "GetStringRes(1024,1)");
  GetStringRes(buffer, 1024, 1);
  EXPECT_STREQ(buffer, "Body");
  // The buffer starts with the placeholder text for this row. Row 106 does not exist, so the
  // caller must find that same text afterwards and not an empty string.
  std::strcpy(buffer, "GetStringRes(1024,106)");
  GetStringRes(buffer, 1024, 106);
  EXPECT_STREQ(buffer, "GetStringRes(1024,106)");
}

}  // namespace
