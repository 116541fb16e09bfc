// Name registry, Base64 and float arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/QTV_Memory.h"
#include "base/QTV_Utilities.h"

TEST(NameRegistry, SameNameSameNumberCaseMatters) {
  const int smooth = QTV_GetIdForName("Smooth");
  EXPECT_GE(smooth, 0);
  EXPECT_EQ(QTV_GetIdForName("Smooth"), smooth);
  const int lower = QTV_GetIdForName("smooth");
  EXPECT_NE(lower, smooth);
  // The name has to be new to the whole test program, because a name registered earlier would give
  // back its old, lower number.
  const int next = QTV_GetIdForName("Registry test: a name never used before");
  EXPECT_GT(next, lower);
  EXPECT_STREQ(QTV_GetNameForId(smooth), "Smooth");
  EXPECT_STREQ(QTV_GetNameForId(lower), "smooth");
  // next is the latest number handed out here, so one 1000 higher belongs to no name.
  EXPECT_EQ(QTV_GetNameForId(next + 1000), nullptr);
  EXPECT_EQ(QTV_GetNameForId(-1), nullptr);
}

TEST(Base64, EncodeTable) {
  // The data is a std::string with an explicit length, as one case begins with a zero byte. Its
  // bytes 00 FF FE also bring out both special characters, '/' and '+'.
  struct Case {
    std::string data;
    const char* encoded;
  } cases[] = {
      {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const Case& c : cases) {
    int length = -1;
    char* text = Base64Encode(c.data.data(), static_cast<int>(c.data.size()), &length);
    // Empty input gives an allocated empty string too, not null, and the caller frees it in every
    // case.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.encoded);
    EXPECT_EQ(length, static_cast<int>(strlen(c.encoded)));
    QTV_Free(text);
  }
}

TEST(Base64, DecodeTable) {
  // Padding may be missing: the six characters of "YWJjYQ" carry 36 bits, enough for four bytes.
  // The fifth character of "YWJjY" adds 6 bits to three whole bytes, too few for another.
  struct Case {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"YWI=", "ab"}, {"YWJj", "abc"}, {"YQ==", "a"}, {"", ""}, {"Zm9vYmFy", "foobar"},
      {"AP/+", std::string("\0\xff\xfe", 3)}, {"YWJjYQ", "abca"}, {"YWJjY", "abc"},  // a lone last character yields nothing
  };
  for (const Case& c : cases) {
    int length = -1;
    char* data = Base64Decode(c.text, static_cast<int>(strlen(c.text)), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, static_cast<size_t>(length)), c.decoded) << c.text;
    // The decoder puts a zero after the data and does not count it in length, so text can be used
    // as a C string.
    EXPECT_EQ(data[length], 0) << c.text;
    QTV_Free(data);
  }
}

TEST(Base64, RoundTripOfAllByteValues) {
  char bytes[256];
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
  // The lengths leave remainders 0, 1 and 2 on division by 3, so all forms of padding occur.
  for (int length : {0, 1, 2, 3, 100, 255, 256}) {
    int encodedLength = 0, decodedLength = 0;
    char* text = Base64Encode(bytes, length, &encodedLength);
    EXPECT_TRUE(IsBase64Text(text, encodedLength));
    char* back = Base64Decode(text, encodedLength, &decodedLength);
    ASSERT_EQ(decodedLength, length);
    EXPECT_EQ(memcmp(back, bytes, static_cast<size_t>(length)), 0);
    QTV_SafeFree(text);
    QTV_SafeFree(back);
  }
  QTV_SafeFree(nullptr);
}

TEST(Base64, IsBase64Text) {
  EXPECT_TRUE(IsBase64Text("Zm9v+/==", 8));
  EXPECT_FALSE(IsBase64Text("Zm9v YmFy", 9));
  EXPECT_FALSE(IsBase64Text("Zm9v\nYmFy", 9));
  EXPECT_TRUE(IsBase64Text("Zm9v\n", 4));  // only `length` characters are looked at
  EXPECT_TRUE(IsBase64Text("", 0));
}

TEST(FloatArrays, Arithmetic) {
  // The comparison is strict: a difference of 0 is not below a tolerance of 0, so even equal
  // values fail.
  EXPECT_FALSE(FloatsNearlyEqual(1.0f, 1.0f, 0.0f));
  EXPECT_TRUE(FloatsNearlyEqual(1.0f, 1.05f, 0.1f));
  EXPECT_FALSE(FloatsNearlyEqual(1.0f, 1.2f, 0.1f));

  float a[20], b[20], out[20];
  // All values are small multiples of a half, which float holds exactly, so the results can be
  // compared without a tolerance.
  for (int i = 0; i < 20; ++i) {
    a[i] = static_cast<float>(i) * 1.5f;
    b[i] = static_cast<float>(20 - i);
  }
  VectorDifference(out, a, b, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], a[i] - b[i]);
  // The output may be the first input. Just three elements are rewritten: a[2] goes from 3 to 3 -
  // 18 = -15.
  VectorDifference(a, a, b, 3);  // in place
  EXPECT_EQ(a[2], 3.0f - 18.0f);

  const float v[3] = {3.0f, 4.0f, 12.0f};
  // 9 + 16 + 144 = 169, whose root is 13.
  EXPECT_FLOAT_EQ(VectorLength(v, 3), 13.0f);
  EXPECT_EQ(VectorLength(v, 0), 0.0f);
  // A negative count is treated like an empty vector.
  EXPECT_EQ(VectorLength(v, -2), 0.0f);

  float w[4] = {1.0f, -2.0f, 3.0f, 9.0f};
  ScaleVector(w, 2.0f, 3);
  EXPECT_EQ(w[0], 2.0f);
  EXPECT_EQ(w[1], -4.0f);
  EXPECT_EQ(w[2], 6.0f);
  // The fourth element lies past the count of 3 and has to stay as it was.
  EXPECT_EQ(w[3], 9.0f);
}
