#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"

namespace {

// Bytes of a binary file put together by hand, field by field.
struct Bytes {
  std::string s;
  template <typename T>
  Bytes& put(T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
  Bytes& raw(const std::string& text) {
    s += text;
    return *this;
  }
};

std::string Header(uint32_t version) {
  Bytes b;
  b.raw(std::string("Kaydara FBX Binary  \0\x1a\0", 23)).put<uint32_t>(version);
  return b.s;
}

// One record at absolute position `at`: offsets of 4 or 8 bytes.
std::string Record(size_t at, bool wide, const std::string& name, int propertyCount, const std::string& properties,
                   const std::string& nested) {
  const size_t head = (wide ? 24 : 12) + 1 + name.size();
  const size_t end = at + head + properties.size() + nested.size();
  Bytes b;
  if (wide) b.put<uint64_t>(end).put<uint64_t>(propertyCount).put<uint64_t>(properties.size());
  else b.put<uint32_t>(static_cast<uint32_t>(end)).put<uint32_t>(propertyCount).put<uint32_t>(static_cast<uint32_t>(properties.size()));
  b.put<uint8_t>(static_cast<uint8_t>(name.size())).raw(name).raw(properties).raw(nested);
  return b.s;
}

std::string Compressed(const std::vector<int32_t>& values) {
  uLongf length = compressBound(values.size() * 4);
  std::string out(length, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(values.data()), values.size() * 4);
  out.resize(length);
  return out;
}

// Every property type once, a compressed int array among them.
std::string EveryType() {
  Bytes p;
  p.raw("Y").put<int16_t>(-3);
  p.raw("C").put<uint8_t>(1);
  p.raw("I").put<int32_t>(123456);
  p.raw("F").put<float>(0.25f);
  p.raw("D").put<double>(-1.5);
  p.raw("L").put<int64_t>(int64_t(1) << 40);
  p.raw("f").put<uint32_t>(2).put<uint32_t>(0).put<uint32_t>(8).put<float>(1.5f).put<float>(-2.0f);
  p.raw("d").put<uint32_t>(1).put<uint32_t>(0).put<uint32_t>(8).put<double>(3.25);
  p.raw("l").put<uint32_t>(1).put<uint32_t>(0).put<uint32_t>(8).put<int64_t>(-7);
  const std::string packed = Compressed({0, 1, 2, -4, 1000, 1000, 1000, 1000});
  p.raw("i").put<uint32_t>(8).put<uint32_t>(1).put<uint32_t>(static_cast<uint32_t>(packed.size())).raw(packed);
  p.raw("b").put<uint32_t>(3).put<uint32_t>(0).put<uint32_t>(3).put<uint8_t>(1).put<uint8_t>(0).put<uint8_t>(1);
  p.raw("S").put<uint32_t>(10).raw(std::string("Box\0\x01Model", 10));
  p.raw("R").put<uint32_t>(3).raw(std::string("\x00\xff\x10", 3));
  return p.s;
}

// A file: "Values" with every type, holding "Inner" (one int) that holds an
// empty "Leaf" closed by a null record; "Empty" with a null record only;
// the top null record and a footer of our own bytes.
std::string HandFile(uint32_t version) {
  const bool wide = version >= 7500;
  const std::string nullRecord(wide ? 25 : 13, '\0');
  std::string file = Header(version);
  const std::string values = EveryType();
  const size_t valuesAt = file.size();
  const size_t valuesHead = (wide ? 24 : 12) + 1 + 6;
  const size_t innerAt = valuesAt + valuesHead + values.size();
  Bytes innerProperties;
  innerProperties.raw("I").put<int32_t>(42);
  const size_t innerHead = (wide ? 24 : 12) + 1 + 5;
  const size_t leafAt = innerAt + innerHead + innerProperties.s.size();
  const std::string leaf = Record(leafAt, wide, "Leaf", 0, "", nullRecord);
  const std::string inner = Record(innerAt, wide, "Inner", 1, innerProperties.s, leaf + nullRecord);
  file += Record(valuesAt, wide, "Values", 13, values, inner + nullRecord);
  file += Record(file.size(), wide, "Empty", 0, "", nullRecord);
  file += nullRecord;
  file += std::string("footer bytes kept as they are \x01\x02", 32);
  return file;
}

TEST(FbxDocument, HandAssembledBinaryFilesReadAndWriteBackByteForByte) {
  for (uint32_t version : {7400u, 7500u}) {
    const std::string file = HandFile(version);
    QTV_FbxDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Parse(file.data(), file.size(), "hand.fbx", error)) << version << ": " << error;
    EXPECT_EQ(doc.Version(), version);
    ASSERT_EQ(doc.Root().children.size(), 2u);
    const QTV_FbxNode& values = doc.Root().children[0];
    ASSERT_EQ(values.name, "Values");
    ASSERT_EQ(values.properties.size(), 13u);
    std::string types;
    for (const QTV_FbxProperty& p : values.properties) types += p.Type();
    EXPECT_EQ(types, "YCIFDLfdlibSR");
    EXPECT_EQ(values.properties[0].AsInt(), -3);
    EXPECT_EQ(values.properties[1].AsInt(), 1);
    EXPECT_EQ(values.properties[2].AsInt(), 123456);
    EXPECT_EQ(values.properties[3].AsDouble(), 0.25);
    EXPECT_EQ(values.properties[4].AsDouble(), -1.5);
    EXPECT_EQ(values.properties[5].AsInt(), int64_t(1) << 40);
    std::vector<double> doubles;
    ASSERT_TRUE(values.properties[6].GetDoubles(doubles));
    EXPECT_EQ(doubles, (std::vector<double>{1.5, -2.0}));
    std::vector<int64_t> ints;
    EXPECT_EQ(values.properties[9].Encoding(), 1u);
    ASSERT_TRUE(values.properties[9].GetInts(ints));
    EXPECT_EQ(ints, (std::vector<int64_t>{0, 1, 2, -4, 1000, 1000, 1000, 1000}));
    ASSERT_TRUE(values.properties[10].GetInts(ints));
    EXPECT_EQ(ints, (std::vector<int64_t>{1, 0, 1}));
    EXPECT_EQ(values.properties[12].AsText(), std::string("\x00\xff\x10", 3));
    ASSERT_NE(values.Find("Inner"), nullptr);
    ASSERT_NE(values.Find("Inner")->Find("Leaf"), nullptr);
    EXPECT_TRUE(doc.Root().children[1].nullRecord);
    EXPECT_EQ(doc.ToBinary(), file) << version;
  }
}

// Same names, nesting and values; numbers compared by value (the ASCII form
// does not keep int16, float or bool arrays apart from their wider kinds).
void ExpectSameTree(const QTV_FbxNode& a, const QTV_FbxNode& b, const std::string& where) {
  ASSERT_EQ(a.name, b.name) << where;
  ASSERT_EQ(a.properties.size(), b.properties.size()) << where << a.name;
  for (size_t i = 0; i < a.properties.size(); ++i) {
    const QTV_FbxProperty& p = a.properties[i];
    const QTV_FbxProperty& q = b.properties[i];
    const std::string at = where + a.name + "[" + std::to_string(i) + "]";
    if (p.IsArray()) {
      std::vector<double> x, y;
      ASSERT_TRUE(p.GetDoubles(x) && q.GetDoubles(y)) << at;
      EXPECT_EQ(x, y) << at;
    } else if (p.Type() == 'S') {
      EXPECT_EQ(q.Type(), 'S') << at;
      EXPECT_EQ(p.AsText(), q.AsText()) << at;
    } else if (p.Type() == 'R') {
      EXPECT_EQ(q.Type(), 'S') << at;  // raw bytes become their base64 text
    } else {
      EXPECT_TRUE(q.IsNumber()) << at;
      EXPECT_EQ(p.AsDouble(), q.AsDouble()) << at;
    }
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << where << a.name;
  for (size_t i = 0; i < a.children.size(); ++i) ExpectSameTree(a.children[i], b.children[i], where + a.name + "/");
}

TEST(FbxDocument, AsciiFormGivesTheSameTree) {
  const std::string file = HandFile(7400);
  QTV_FbxDocument binary;
  std::string error;
  ASSERT_TRUE(binary.Parse(file.data(), file.size(), "hand.fbx", error)) << error;
  const std::string ascii = binary.ToAscii();
  EXPECT_EQ(ascii.rfind("; FBX 7.4.0 project file\n", 0), 0u);
  EXPECT_NE(ascii.find("\"Model::Box\""), std::string::npos) << ascii;  // the binary name "Box\0\1Model"
  QTV_FbxDocument again;
  ASSERT_TRUE(again.Parse(ascii.data(), ascii.size(), "hand.fbx", error)) << error << "\n" << ascii;
  EXPECT_FALSE(again.WasBinary());
  EXPECT_EQ(again.Version(), 7400u);
  ExpectSameTree(binary.Root(), again.Root(), "");
  // Written in binary again, the ASCII tree reads back as itself.
  const std::string rewritten = again.ToBinary();
  QTV_FbxDocument third;
  ASSERT_TRUE(third.Parse(rewritten.data(), rewritten.size(), "again.fbx", error)) << error;
  ExpectSameTree(again.Root(), third.Root(), "");
}

TEST(FbxDocument, HandWrittenAsciiReads) {
  const std::string text =
      "; FBX 7.3.0 project file\n"
      "Objects:  {\n"
      "\tGeometry: 100, \"Geometry::Box\", \"Mesh\" {\n"
      "\t\tVertices: *6 {\n\t\t\ta: 0,0,0,\n1.5,-2e-3,+4\n\t\t} \n"
      "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t} \n"
      "\t\tShading: T\n"
      "\t\tCulling: \"CullingOff\"\n"
      "\t\tBig: 5000000000\n"
      "\t}\n"
      "}\n"
      "Connections:  {\n\tC: \"OO\",100,0\n}\n";
  QTV_FbxDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Parse(text.data(), text.size(), "box.fbx", error)) << error;
  EXPECT_EQ(doc.Version(), 7300u);
  const QTV_FbxNode* geometry = doc.Root().Find("Objects")->Find("Geometry");
  ASSERT_NE(geometry, nullptr);
  ASSERT_EQ(geometry->properties.size(), 3u);
  EXPECT_EQ(geometry->properties[0].Type(), 'L');  // object ids are 64-bit in the binary form
  EXPECT_EQ(geometry->properties[1].AsText(), std::string("Box\0\x01Geometry", 13));
  std::vector<double> vertices;
  ASSERT_TRUE(geometry->Find("Vertices")->properties[0].GetDoubles(vertices));
  EXPECT_EQ(geometry->Find("Vertices")->properties[0].Type(), 'd');
  EXPECT_EQ(vertices, (std::vector<double>{0, 0, 0, 1.5, -2e-3, 4}));
  EXPECT_EQ(geometry->Find("PolygonVertexIndex")->properties[0].Type(), 'i');
  EXPECT_EQ(geometry->Find("Shading")->properties[0].Type(), 'C');
  EXPECT_EQ(geometry->Find("Big")->properties[0].Type(), 'L');
  EXPECT_EQ(doc.Root().Find("Connections")->Find("C")->properties.size(), 3u);
}

// Damaged files are refused with an error naming them, and nothing is kept.
TEST(FbxDocument, DamagedFilesAreRefusedNamingTheFile) {
  const std::string good = HandFile(7400);
  const size_t first = 27;  // the first record's end offset
  auto with = [&](size_t at, uint32_t value) {
    std::string s = good;
    std::memcpy(&s[at], &value, 4);
    return s;
  };
  const size_t valuesProperties = first + 12 + 1 + 6;
  const size_t fArray = valuesProperties + 3 + 2 + 5 + 5 + 9 + 9 + 1;  // the 'f' array's count
  ASSERT_EQ(good[fArray - 1], 'f');
  const std::string compressedTooMuch = [&] {
    std::string s = with(fArray, 1u << 28);
    const uint32_t zlib = 1;
    std::memcpy(&s[fArray + 4], &zlib, 4);
    return s;
  }();
  std::string deep = Header(7400);
  {
    // 70 records nested in each other.
    std::string nested;
    for (int level = 69; level >= 0; --level) {
      const size_t at = 27 + level * 14;
      nested = Record(at, false, "N", 0, "", nested + std::string(13, '\0'));
    }
    deep += nested + std::string(13, '\0');
  }
  std::string binary60 = good;
  const uint32_t version60 = 6000;
  std::memcpy(&binary60[23], &version60, 4);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"record end past the file", with(first, 1u << 30)},
      {"property bytes past the record", with(first + 8, 1u << 20)},
      {"array count without its bytes", with(fArray, 1u << 28)},
      {"compressed array claiming too much", compressedTooMuch},
      {"unknown array encoding", with(fArray + 4, 2)},
      {"nesting deeper than 64", deep},
      {"cut in the first record", good.substr(0, 60)},
      {"unclosed ascii block", "Objects: {\n\tA: 1\n"},
      {"unclosed ascii text", "Objects: {\n\tA: \"open\n}\n"},
      {"ascii version 6.0", "; FBX 6.0.0 project file\nObjects: {\n}\n"},
      {"binary version 6.0", binary60},
      {"big-endian file cut in its first record", [&] {
         std::string s = good.substr(0, 60);
         s[22] = 1;
         return s;
       }()},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    QTV_FbxDocument doc;
    std::string error;
    EXPECT_FALSE(doc.Parse(c.bytes.data(), c.bytes.size(), "/tmp/bad.fbx", error)) << c.what;
    EXPECT_NE(error.find("/tmp/bad.fbx"), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(doc.Root().children.empty()) << c.what;
  }
  // Every shorter cut of the good file is read cleanly or refused, never past its end.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    QTV_FbxDocument doc;
    std::string error;
    const std::string part = good.substr(0, cut);
    doc.Parse(part.data(), part.size(), "cut.fbx", error);
  }
}

// Doubles handed in runs of every kind of length are made the floats a
// double made a float is, in order: runs that end inside a double, runs
// shorter than the rest of one, single bytes, the whole at once; too few
// bytes, a double cut at the end or more doubles than the room are not
// whole (and nothing is written past the room).
TEST(FbxDocument, FloatsOfDoublesHandedInRunsAreTheDoublesMadeFloats) {
  std::vector<double> values;
  const double odd[] = {1.0 / 3.0, -0.0, 1e39, -1e-42, 1e-50, 16777217.0, 0.1, -7.25, 3.4028235677973366e38};
  for (int i = 0; i < 200; ++i) values.push_back(odd[i % 9] * (1 + i % 7));
  // Not-a-numbers with payloads (quiet and signalling), infinities, the
  // extremes, and halfway cases that round to even, among ordinary values.
  const uint64_t special[] = {0x7ff8dead0000beefull, 0xfff0000000000001ull, 0x7ff4000000000123ull,
                              0x7ff0000000000000ull, 0xfff0000000000000ull, 0x7fefffffffffffffull,
                              0x0000000000000001ull, 0x3ff0000010000000ull, 0x3ff0000030000000ull,
                              0xbff0000010000000ull, 0x36a0000000000000ull, 0x47efffffe0000000ull};
  for (size_t k = 0; k < 3 * std::size(special); ++k) {
    double d = 0.25 * static_cast<double>(k);
    if (k % 3 != 1) std::memcpy(&d, &special[k / 3], 8);
    values.push_back(d);
  }
  std::vector<unsigned char> bytes(values.size() * 8);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  std::vector<uint32_t> expected(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const float f = static_cast<float>(values[i]);
    std::memcpy(&expected[i], &f, 4);
  }
  struct Case {
    const char* name;
    std::vector<size_t> lengths;  // the runs' lengths in turn, again and again
  };
  const Case cases[] = {
      {"whole", {bytes.size()}},           {"single bytes", {1}},         {"three bytes", {3}},
      {"five, then eleven", {5, 11}},      {"seven, one, nine", {7, 1, 9}}, {"eight", {8}},
      {"a double and a byte", {9}},        {"two, two, twelve", {2, 2, 12}}, {"thirteen, then three hundred", {13, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> out(values.size() + 1, 99.0f);  // one beyond the room, which stays
    QTV_FbxFloatsOfDoubles floats(out.data(), values.size());
    for (size_t at = 0, k = 0; at < bytes.size(); ++k) {
      const size_t n = std::min(c.lengths[k % c.lengths.size()], bytes.size() - at);
      QTV_FbxFloatsOfDoubles::Take(&floats, bytes.data() + at, n);
      at += n;
    }
    EXPECT_TRUE(floats.Whole());
    std::vector<uint32_t> got(values.size());
    std::memcpy(got.data(), out.data(), got.size() * 4);
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(out.back(), 99.0f);
  }
  // Short, cut inside the last double, or longer than the room.
  for (const size_t length : {bytes.size() - 8, bytes.size() - 3, bytes.size() + 8}) {
    SCOPED_TRACE(length);
    std::vector<unsigned char> given(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
    given.resize(length, 0x3f);
    std::vector<float> out(values.size() + 1, 99.0f);
    QTV_FbxFloatsOfDoubles floats(out.data(), values.size());
    for (size_t at = 0; at < given.size(); at += 5)
      QTV_FbxFloatsOfDoubles::Take(&floats, given.data() + at, std::min<size_t>(5, given.size() - at));
    EXPECT_FALSE(floats.Whole());
    EXPECT_EQ(out.back(), 99.0f);
  }
  // An array's runs as DecodeHanded hands them: stored plain, and
  // compressed (inflated through the window), the same bytes as DecodeInto.
  std::vector<double> many;
  for (int i = 0; i < 300000; ++i) many.push_back(odd[i % 9] + i * 1e-3);
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "stored plain");
    const QTV_FbxProperty array = QTV_FbxProperty::Doubles(many, compressed);
    std::string written = [&] {
      QTV_FbxDocument doc;
      doc.Root().Add("Values").properties.push_back(array);
      return doc.ToBinary();
    }();
    QTV_FbxDocument read;
    std::string error;
    ASSERT_TRUE(read.Parse(written.data(), written.size(), "handed.fbx", error)) << error;
    const QTV_FbxProperty& stored = read.Root().Find("Values")->properties[0];
    std::vector<double> whole(many.size());
    ASSERT_TRUE(stored.DecodeInto(reinterpret_cast<char*>(whole.data())));
    struct Joined {
      std::string bytes;
      size_t runs = 0;
    } joined;
    ASSERT_TRUE(stored.DecodeHanded(
        [](void* context, const void* at, size_t n) {
          auto* j = static_cast<Joined*>(context);
          j->bytes.append(static_cast<const char*>(at), n);
          ++j->runs;
        },
        &joined));
    ASSERT_EQ(joined.bytes.size(), whole.size() * 8);
    EXPECT_EQ(std::memcmp(joined.bytes.data(), whole.data(), joined.bytes.size()), 0);
    if (compressed) {
      EXPECT_GT(joined.runs, 2u);
    }
  }
}

TEST(FbxDocument, CompressedArrayThatInflatesToTheWrongSizeIsRefused) {
  const std::string file = HandFile(7400);
  const size_t at = file.find(std::string("i\x08\0\0\0\x01\0\0\0", 9));
  ASSERT_NE(at, std::string::npos);
  for (char count : {7, 9}) {
    std::string changed = file;
    changed[at + 1] = count;
    QTV_FbxDocument doc;
    std::string error;
    EXPECT_FALSE(doc.Parse(changed.data(), changed.size(), "hand.fbx", error)) << int(count);
    EXPECT_NE(error.find("inflate"), std::string::npos) << error;
  }
}

TEST(FbxDocument, ManyLargeCompressedArraysReadBackExactly) {
  // Enough compressed bytes that the arrays are inflated on several threads.
  QTV_FbxDocument doc;
  QTV_FbxNode& objects = doc.Root().Add("Objects");
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<std::vector<double>> doubles;
  std::vector<std::vector<int32_t>> ints;
  for (int a = 0; a < 12; ++a) {
    QTV_FbxNode& geometry = objects.Add("Geometry");
    std::vector<double> d(20000 + 1000 * a);
    for (double& v : d) v = static_cast<double>(next()) / 7.0;
    std::vector<int32_t> i(a == 5 ? 12345 : 30000 + a);
    for (int32_t& v : i) v = static_cast<int32_t>(next() % 100000);
    geometry.Add("Vertices").properties.push_back(QTV_FbxProperty::Doubles(d, true));
    geometry.Add("PolygonVertexIndex").properties.push_back(QTV_FbxProperty::Int32s(i, true));
    doubles.push_back(std::move(d));
    ints.push_back(std::move(i));
  }
  const std::string bytes = doc.ToBinary();
  // Read with the inflated bytes checked only, and kept (then let go of by
  // some arrays, which inflate again when read).
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "checked only");
    QTV_FbxDocument back;
    std::string error;
    ASSERT_TRUE(back.Parse(bytes.data(), bytes.size(), "many.fbx", error, keep)) << error;
    const std::vector<QTV_FbxNode>& read = back.Root().Find("Objects")->children;
    ASSERT_EQ(read.size(), doubles.size());
    for (int pass = 0; pass < 2; ++pass)
      for (size_t a = 0; a < read.size(); ++a) {
        const QTV_FbxProperty& vertices = read[a].Find("Vertices")->properties[0];
        const QTV_FbxProperty& corners = read[a].Find("PolygonVertexIndex")->properties[0];
        std::vector<double> d;
        std::vector<int64_t> i;
        ASSERT_TRUE(vertices.GetDoubles(d)) << a;
        ASSERT_TRUE(corners.GetInts(i)) << a;
        EXPECT_EQ(d, doubles[a]) << a;
        EXPECT_EQ(i, std::vector<int64_t>(ints[a].begin(), ints[a].end())) << a;
        // The same through the arrays of the memory service, read again from the stored bytes.
        QTV_FbxArray<double> d2;
        QTV_FbxArray<int64_t> i2;
        ASSERT_TRUE(vertices.GetDoubles(d2)) << a;
        ASSERT_TRUE(corners.GetInts(i2)) << a;
        EXPECT_TRUE(std::equal(d2.begin(), d2.end(), d.begin(), d.end())) << a;
        EXPECT_TRUE(std::equal(i2.begin(), i2.end(), i.begin(), i.end())) << a;
        // A copy reads the same; every third array lets go of what it kept.
        const QTV_FbxProperty copy = vertices;
        std::vector<double> d3;
        ASSERT_TRUE(copy.GetDoubles(d3)) << a;
        EXPECT_EQ(d3, doubles[a]) << a;
        // The bytes at hand: only while kept, and then the elements themselves.
        const bool held = keep && (pass == 0 || a % 3 != 0);
        ASSERT_EQ(vertices.DecodedData() != nullptr, held) << a;
        if (held) {
          EXPECT_EQ(std::memcmp(vertices.DecodedData(), doubles[a].data(), doubles[a].size() * 8), 0) << a;
        }
        if (pass == 0 && a % 3 == 0) {
          vertices.ReleaseDecoded();
          corners.ReleaseDecoded();
          EXPECT_EQ(vertices.DecodedData(), nullptr) << a;
          EXPECT_TRUE(copy.GetDoubles(d3)) << a;
          EXPECT_EQ(d3, doubles[a]) << a;
        }
      }
    EXPECT_EQ(back.ToBinary(), bytes);
  }

  // One array among them stating one element fewer than it holds, or one
  // more: the file is refused, whether or not the arrays are kept.
  Bytes marker;
  marker.raw("i").put<uint32_t>(12345).put<uint32_t>(1);
  const size_t at = bytes.find(marker.s);
  ASSERT_NE(at, std::string::npos);
  for (uint32_t stated : {12344u, 12346u})
    for (bool keep : {false, true}) {
      std::string damaged = bytes;
      damaged[at + 1] = static_cast<char>(stated & 0xff);
      QTV_FbxDocument refused;
      std::string error;
      EXPECT_FALSE(refused.Parse(damaged.data(), damaged.size(), "many.fbx", error, keep)) << stated << keep;
      EXPECT_NE(error.find("inflate"), std::string::npos) << error;
      EXPECT_TRUE(refused.Root().children.empty());
    }
}

// Tasks of the reader run while the arrays inflate, not after all of them:
// each task needs an array shared by all and one of its own, which it lets
// go of (as the import's shape tasks do), so that few of the tasks' arrays
// are held inflated at a time. A compressed array takes its stored bytes
// when its inflation begins, so a task sees which have not begun.
TEST(FbxDocument, ReadTasksRunWhileTheirArraysInflate) {
  constexpr int kTasks = 120;
  constexpr int kCount = 64;
  QTV_FbxDocument doc;
  QTV_FbxNode& objects = doc.Root().Add("Objects");
  std::vector<int32_t> shared(kCount);
  for (int k = 0; k < kCount; ++k) shared[k] = 7 * k;
  objects.Add("Shared").properties.push_back(QTV_FbxProperty::Int32s(shared, true));
  for (int t = 0; t < kTasks; ++t) {
    std::vector<int32_t> own(kCount);
    for (int k = 0; k < kCount; ++k) own[k] = t * 1000 + k;
    objects.Add("Own").properties.push_back(QTV_FbxProperty::Int32s(own, true));
  }
  const std::string bytes = doc.ToBinary();

  // What a task saw, kept by the planner: the document drops its tasks once
  // they have run.
  struct Seen {
    int number = 0;
    const QTV_FbxProperty* own = nullptr;
    bool sawOwn = false, sawShared = false;
  };
  struct Task final : QTV_FbxReadTask {
    Seen* seen = nullptr;
    const QTV_FbxProperty* shared = nullptr;
    const QTV_FbxProperty* own = nullptr;
    int number = 0;
    const std::vector<const QTV_FbxProperty*>* all = nullptr;
    std::atomic<int>* notBegunAtFirst = nullptr;
    std::atomic<bool>* first = nullptr;
    bool Run() override {
      const char* mine = own->DecodedData();
      const char* common = shared->DecodedData();
      seen->sawOwn = mine && Int32(mine, kCount - 1) == number * 1000 + kCount - 1 && Int32(mine, 0) == number * 1000;
      seen->sawShared = common && Int32(common, 5) == 35;
      own->ReleaseDecoded();
      if (first->exchange(false)) {
        int notBegun = 0;
        for (const QTV_FbxProperty* p : *all) notBegun += p->AsText().empty();
        *notBegunAtFirst = notBegun;
      }
      return true;
    }
    static int32_t Int32(const char* at, int k) {
      int32_t v = 0;
      std::memcpy(&v, at + 4 * k, 4);
      return v;
    }
  };
  struct Planner final : QTV_FbxReadPlanner {
    std::deque<Seen> made;
    std::vector<const QTV_FbxProperty*> all;
    std::atomic<int> notBegunAtFirst{-1};
    std::atomic<bool> first{true};
    void Plan(const QTV_FbxNode& root, QTV_FbxReadTasks& tasks) override {
      const QTV_FbxNode& read = *root.Find("Objects");
      const QTV_FbxProperty* shared = &read.Find("Shared")->properties[0];
      int number = 0;
      for (const QTV_FbxNode& node : read.children) {
        all.push_back(&node.properties[0]);
        if (node.name != "Own") continue;
        auto task = std::make_unique<Task>();
        task->shared = shared;
        task->own = &node.properties[0];
        task->number = number++;
        task->all = &all;
        task->notBegunAtFirst = &notBegunAtFirst;
        task->first = &first;
        task->needs = {shared, task->own};
        made.push_back({task->number, task->own});
        task->seen = &made.back();
        tasks.push_back(std::move(task));
      }
    }
  } planner;
  QTV_FbxDocument back;
  std::string error;
  ASSERT_TRUE(back.Parse(bytes.data(), bytes.size(), "tasks.fbx", error, true, &planner)) << error;
  ASSERT_EQ(planner.made.size(), static_cast<size_t>(kTasks));
  for (const Seen& task : planner.made) {
    EXPECT_TRUE(task.sawOwn) << task.number;
    EXPECT_TRUE(task.sawShared) << task.number;
    EXPECT_EQ(task.own->DecodedData(), nullptr) << task.number;
  }
  // The arrays are small: read on one thread, in a fixed order.
  EXPECT_GT(planner.notBegunAtFirst.load(), kTasks / 2) << "the first task ran once most arrays had inflated";
  // The arrays let go of read again from their stored bytes, and the
  // document writes back as it was read.
  std::vector<int64_t> values;
  ASSERT_TRUE(planner.made.back().own->GetInts(values));
  EXPECT_EQ(values.back(), (kTasks - 1) * 1000 + kCount - 1);
  EXPECT_EQ(back.ToBinary(), bytes);
}

// Arrays a task inflates itself (into memory of its own) are left to it: the
// reader keeps no inflated bytes for them and hands the task only their
// stored bytes, and the task's check is the read's, so that a damaged one
// fails the read and the error names the file. An array that two tasks list
// is inflated and kept by the reader, as a needed one is.
TEST(FbxDocument, ArraysATaskInflatesItselfAreLeftToItAndItsCheckIsTheReads) {
  constexpr int kTasks = 40;
  constexpr int kCount = 5000;
  auto own = [](int t) {
    std::vector<int32_t> values(kCount);
    for (int k = 0; k < kCount; ++k) values[k] = t * 100000 + k;
    return values;
  };
  QTV_FbxDocument doc;
  QTV_FbxNode& objects = doc.Root().Add("Objects");
  std::vector<int32_t> shared(kCount, 3);
  objects.Add("Shared").properties.push_back(QTV_FbxProperty::Int32s(shared, true));
  objects.Add("Both").properties.push_back(QTV_FbxProperty::Int32s(shared, true));
  for (int t = 0; t < kTasks; ++t) objects.Add("Own").properties.push_back(QTV_FbxProperty::Int32s(own(t), true));

  struct Seen {
    bool ran = false, kept = true, stored = false, right = false, bothKept = false;
  };
  struct Task final : QTV_FbxReadTask {
    const QTV_FbxProperty* mine = nullptr;
    const QTV_FbxProperty* both = nullptr;
    std::vector<int32_t> expected;
    Seen* seen = nullptr;
    bool Run() override {
      seen->ran = true;
      seen->kept = mine->DecodedData() != nullptr;
      seen->stored = !mine->AsText().empty();
      seen->bothKept = both && both->DecodedData() != nullptr;
      std::vector<int32_t> got(mine->ArrayCount());
      if (mine->DecodedSize() != got.size() * 4 || !mine->DecodeInto(reinterpret_cast<char*>(got.data()))) return false;
      seen->right = got == expected;
      return true;
    }
  };
  struct Planner final : QTV_FbxReadPlanner {
    std::function<std::vector<int32_t>(int)> values;
    std::deque<Seen> seen;
    std::vector<const QTV_FbxProperty*> owned;
    void Plan(const QTV_FbxNode& root, QTV_FbxReadTasks& tasks) override {
      const QTV_FbxNode& read = *root.Find("Objects");
      const QTV_FbxProperty* common = &read.Find("Shared")->properties[0];
      const QTV_FbxProperty* both = &read.Find("Both")->properties[0];
      int t = 0;
      for (const QTV_FbxNode& node : read.children) {
        if (node.name != "Own") continue;
        auto task = std::make_unique<Task>();
        task->mine = &node.properties[0];
        task->both = t < 2 ? both : nullptr;
        task->expected = values(t);
        task->needs = {common};
        task->inflates = {task->mine};
        if (task->both) task->inflates.push_back(both);
        seen.emplace_back();
        task->seen = &seen.back();
        owned.push_back(task->mine);
        tasks.push_back(std::move(task));
        ++t;
      }
    }
  };
  const std::string intact = doc.ToBinary();
  // One task's array damaged: the last byte of its checksum changed.
  std::string damaged = intact;
  const std::string& stored = objects.children[2 + 7].properties[0].AsText();
  const size_t at = damaged.find(stored);
  ASSERT_NE(at, std::string::npos);
  damaged[at + stored.size() - 1] ^= 0x5a;

  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "damaged" : "intact");
    const std::string& bytes = broken ? damaged : intact;
    Planner planner;
    planner.values = own;
    QTV_FbxDocument back;
    std::string error;
    const bool read = back.Parse(bytes.data(), bytes.size(), "self.fbx", error, true, &planner);
    if (broken) {
      EXPECT_FALSE(read);
      EXPECT_NE(error.find("self.fbx"), std::string::npos) << error;
      EXPECT_NE(error.find("damaged"), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(planner.seen.size(), static_cast<size_t>(kTasks));
    for (int t = 0; t < kTasks; ++t) {
      const Seen& seen = planner.seen[static_cast<size_t>(t)];
      EXPECT_TRUE(seen.ran) << t;
      EXPECT_FALSE(seen.kept) << t << ": the reader kept the inflated bytes of an array its task inflates";
      EXPECT_TRUE(seen.stored) << t;
      EXPECT_TRUE(seen.right) << t;
      EXPECT_EQ(seen.bothKept, t < 2) << t;
      EXPECT_EQ(planner.owned[static_cast<size_t>(t)]->DecodedData(), nullptr) << t;
    }
    // Read again from their stored bytes, and written back as read.
    std::vector<int64_t> values;
    ASSERT_TRUE(planner.owned.back()->GetInts(values));
    EXPECT_EQ(values.back(), (kTasks - 1) * 100000 + kCount - 1);
    EXPECT_EQ(back.ToBinary(), intact);
  }
}

// A task's Prepare runs once, before its Run, with its own arrays' stored
// bytes in hand, and may run before its needs have inflated: the tasks here
// wait on one large shared array while the threads inflate their own ones.
// Run always sees the needs inflated. A Prepare that answers false fails the
// read with an error naming the file, and no task waits for ever.
TEST(FbxDocument, TasksArePreparedOnceBeforeTheyRunAndMayBeBeforeTheirNeeds) {
  constexpr int kTasks = 60;
  constexpr int kOwnCount = 20000;
  constexpr int kSharedCount = 3 << 20;
  QTV_FbxDocument doc;
  QTV_FbxNode& objects = doc.Root().Add("Objects");
  std::vector<int32_t> shared(kSharedCount);
  for (int k = 0; k < kSharedCount; ++k) shared[k] = static_cast<int32_t>((k * 2654435761u) >> 7);
  objects.Add("Shared").properties.push_back(QTV_FbxProperty::Int32s(shared, true));
  for (int t = 0; t < kTasks; ++t) {
    std::vector<int32_t> own(kOwnCount);
    for (int k = 0; k < kOwnCount; ++k) own[k] = t * 100000 + k;
    objects.Add("Own").properties.push_back(QTV_FbxProperty::Int32s(own, true));
  }
  const std::string bytes = doc.ToBinary();

  struct Seen {
    std::atomic<int> prepared{0}, ran{0};
    bool preparedFirst = false, ownRight = false, sharedAtRun = false;
  };
  struct Task final : QTV_FbxReadTask {
    const QTV_FbxProperty* mine = nullptr;
    const QTV_FbxProperty* common = nullptr;
    int number = 0;
    bool failPrepare = false;
    Seen* seen = nullptr;
    std::vector<int32_t> got;
    bool Prepare() override {
      seen->prepared.fetch_add(1);
      got.resize(mine->ArrayCount());
      const bool good = mine->DecodeInto(reinterpret_cast<char*>(got.data()));
      return good && !failPrepare;
    }
    bool Run() override {
      seen->preparedFirst = seen->prepared.load() == 1;
      seen->ran.fetch_add(1);
      seen->ownRight = got.size() == kOwnCount && got.front() == number * 100000 && got.back() == number * 100000 + kOwnCount - 1;
      const char* data = common->DecodedData();
      int32_t last = 0;
      if (data) std::memcpy(&last, data + 4 * (kSharedCount - 1), 4);
      seen->sharedAtRun = data && last == static_cast<int32_t>(((kSharedCount - 1) * 2654435761u) >> 7);
      return true;
    }
  };
  struct Planner final : QTV_FbxReadPlanner {
    int failing = -1;
    std::deque<Seen> seen;
    void Plan(const QTV_FbxNode& root, QTV_FbxReadTasks& tasks) override {
      const QTV_FbxNode& read = *root.Find("Objects");
      const QTV_FbxProperty* common = &read.Find("Shared")->properties[0];
      int t = 0;
      for (const QTV_FbxNode& node : read.children) {
        if (node.name != "Own") continue;
        auto task = std::make_unique<Task>();
        task->mine = &node.properties[0];
        task->common = common;
        task->number = t;
        task->failPrepare = t == failing;
        task->needs = {common};
        task->inflates = {task->mine};
        seen.emplace_back();
        task->seen = &seen.back();
        tasks.push_back(std::move(task));
        ++t;
      }
    }
  };
  for (const int failing : {-1, 0, kTasks / 2, kTasks - 1}) {
    SCOPED_TRACE(failing);
    Planner planner;
    planner.failing = failing;
    QTV_FbxDocument back;
    std::string error;
    const bool read = back.Parse(bytes.data(), bytes.size(), "prepared.fbx", error, true, &planner);
    ASSERT_EQ(planner.seen.size(), static_cast<size_t>(kTasks));
    if (failing >= 0) {
      EXPECT_FALSE(read);
      EXPECT_NE(error.find("prepared.fbx"), std::string::npos) << error;
      for (const Seen& seen : planner.seen) EXPECT_LE(seen.prepared.load(), 1);
      continue;
    }
    ASSERT_TRUE(read) << error;
    for (int t = 0; t < kTasks; ++t) {
      const Seen& seen = planner.seen[static_cast<size_t>(t)];
      EXPECT_EQ(seen.prepared.load(), 1) << t;
      EXPECT_EQ(seen.ran.load(), 1) << t;
      EXPECT_TRUE(seen.preparedFirst) << t;
      EXPECT_TRUE(seen.ownRight) << t;
      EXPECT_TRUE(seen.sharedAtRun) << t;
    }
  }
}

// A record's arrays let go: every array below it, plain or compressed and
// inflated, holds no bytes and reads as damaged, keeping its type and
// count; its other values and the records beside it stay.
TEST(FbxDocument, ARecordsArraysLetGoHoldNoBytesAndTheRestStays) {
  QTV_FbxDocument doc;
  QTV_FbxNode& objects = doc.Root().Add("Objects");
  QTV_FbxNode& geometry = objects.Add("Geometry");
  const std::vector<double> values(20000, 0.25);
  geometry.properties.push_back(QTV_FbxProperty::Int64(30));
  geometry.Add("Vertices").properties.push_back(QTV_FbxProperty::Doubles(values, true));
  geometry.Add("Layer").Add("UV").properties.push_back(QTV_FbxProperty::Doubles(values, false));
  geometry.Add("Name").properties.push_back(QTV_FbxProperty::String("Box"));
  objects.Add("Other").properties.push_back(QTV_FbxProperty::Doubles(values, true));
  const std::string bytes = doc.ToBinary();
  QTV_FbxDocument back;
  std::string error;
  ASSERT_TRUE(back.Parse(bytes.data(), bytes.size(), "release.fbx", error, true)) << error;
  QTV_FbxNode& read = *back.Root().Find("Objects")->Find("Geometry");
  const QTV_FbxProperty& compressed = read.Find("Vertices")->properties[0];
  const QTV_FbxProperty& plain = read.Find("Layer")->Find("UV")->properties[0];
  ASSERT_NE(compressed.DecodedData(), nullptr);
  ASSERT_NE(plain.DecodedData(), nullptr);
  read.ReleaseArrays();
  for (const QTV_FbxProperty* array : {&compressed, &plain}) {
    EXPECT_EQ(array->DecodedData(), nullptr);
    EXPECT_TRUE(array->AsText().empty());
    EXPECT_EQ(array->ArrayCount(), values.size());
    EXPECT_EQ(array->Type(), 'd');
    std::vector<double> got;
    EXPECT_FALSE(array->GetDoubles(got));
  }
  EXPECT_EQ(read.properties[0].AsInt(), 30);
  EXPECT_EQ(read.Find("Name")->properties[0].AsText(), "Box");
  std::vector<double> other;
  ASSERT_TRUE(back.Root().Find("Objects")->Find("Other")->properties[0].GetDoubles(other));
  EXPECT_EQ(other, values);
}

// The blocks a read keeps its inflated arrays in go back to the system once
// their arrays let go, rather than being held for a later owner: an import
// lets go of them while it still builds what it read.
TEST(FbxDocument, KeptInflatedArraysGoBackToTheSystemOnceLetGo) {
  QTV_FbxDocument doc;
  std::vector<int32_t> values(3u << 20);
  for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<int32_t>(k % 1000);
  doc.Root().Add("Objects").Add("Geometry").Add("PolygonVertexIndex").properties.push_back(
      QTV_FbxProperty::Int32s(values, true));
  const std::string bytes = doc.ToBinary();
  uint64_t keptBefore = 0;
  {
    QTV_FbxDocument back;
    std::string error;
    ASSERT_TRUE(back.Parse(bytes.data(), bytes.size(), "kept.fbx", error, true)) << error;
    const QTV_FbxProperty& array =
        back.Root().Find("Objects")->Find("Geometry")->Find("PolygonVertexIndex")->properties[0];
    ASSERT_NE(array.DecodedData(), nullptr);
    EXPECT_EQ(std::memcmp(array.DecodedData(), values.data(), values.size() * 4), 0);
    keptBefore = QTV_GetKeptMemoryBytes();
    array.ReleaseDecoded();
  }
  EXPECT_LE(QTV_GetKeptMemoryBytes(), keptBefore);
}

// Files are read from disk whole: a small one in one go, a large one (read
// in pieces on several threads) with every piece in its place, a size that
// is no multiple of the pieces'; a missing file is named in the error.
TEST(FbxDocument, FilesOfEverySizeReadFromDiskAsWritten) {
  const std::string folder = testing::TempDir();
  for (const size_t doubles : {size_t(100), size_t(1500000), size_t(2097152 + 3)}) {
    QTV_FbxDocument doc;
    QTV_FbxNode& geometry = doc.Root().Add("Objects").Add("Geometry");
    std::vector<double> values(doubles);
    uint64_t seed = doubles;
    for (double& v : values) v = static_cast<double>(seed = seed * 6364136223846793005ull + 1442695040888963407ull);
    geometry.Add("Vertices").properties.push_back(QTV_FbxProperty::Doubles(values, false));
    geometry.Add("Tail").properties.push_back(QTV_FbxProperty::String("end of the file"));
    const std::string bytes = doc.ToBinary();
    const std::string path = folder + "/read_" + std::to_string(::getpid()) + "_" + std::to_string(doubles) + ".fbx";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    QTV_FbxDocument back;
    std::string error;
    EXPECT_TRUE(back.Read(path, error)) << error;
    EXPECT_EQ(back.ToBinary(), bytes) << doubles;
    std::remove(path.c_str());
    EXPECT_FALSE(back.Read(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

// Lets go of an array's kept inflated bytes, so that it reads from its
// stored ones.
void ReleaseKept(const QTV_FbxProperty& p, bool kept) {
  if (kept) p.ReleaseDecoded();
}

// A file read from disk is read once: its compressed arrays keep their
// stored bytes where they lie among the file's (no copy of them), and each
// array's own pages go back to the system when its last copy lets go, while
// its neighbours, which may share a page with it at either end, read on
// exactly; copies of arrays outlive their document. A damaged array
// anywhere in the file refuses it, naming the file.
TEST(FbxDocument, ArraysReadFromAFileKeepTheFilesBytesAndLetGoOfOnlyTheirOwn) {
  // Arrays of every size around the pages' (values that hardly compress, so
  // that the stored bytes of the large ones span many pages), plain and
  // compressed, integers and doubles, in turn.
  struct Made {
    std::string name;
    std::vector<double> doubles;
    std::vector<int32_t> ints;
  };
  std::vector<Made> made;
  uint64_t seed = 7;
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  const size_t sizes[] = {1, 500, 4096, 9000, 70000, 3, 200000, 16384, 40000, 1000, 131072, 12};
  QTV_FbxDocument doc;
  QTV_FbxNode& objects = doc.Root().Add("Objects");
  for (size_t i = 0; i < std::size(sizes); ++i) {
    Made m;
    m.name = "Array" + std::to_string(i);
    QTV_FbxNode& node = objects.Add(m.name);
    if (i % 3 == 1) {
      m.ints.resize(sizes[i]);
      for (int32_t& v : m.ints) v = static_cast<int32_t>(next() >> 33);
      node.properties.push_back(QTV_FbxProperty::Int32s(m.ints, true));
    } else {
      m.doubles.resize(sizes[i]);
      for (double& v : m.doubles) v = static_cast<double>(next() >> 11) * 0x1p-53;
      node.properties.push_back(QTV_FbxProperty::Doubles(m.doubles, i % 4 != 3));
    }
    made.push_back(std::move(m));
  }
  const std::string bytes = doc.ToBinary();
  const std::string path = testing::TempDir() + "/own_bytes_" + std::to_string(::getpid()) + ".fbx";
  auto write = [&](const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
    std::fclose(f);
  };
  auto exact = [&](const QTV_FbxProperty& p, const Made& m) {
    if (!m.ints.empty()) {
      std::vector<int64_t> got;
      return p.GetInts(got) && std::equal(got.begin(), got.end(), m.ints.begin(), m.ints.end());
    }
    std::vector<double> got;
    return p.GetDoubles(got) && got == m.doubles;
  };
  write(bytes);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "inflated bytes kept" : "checked only");
    std::vector<QTV_FbxProperty> copies;
    {
      QTV_FbxDocument back;
      std::string error;
      ASSERT_TRUE(back.Read(path, error, keep)) << error;
      QTV_FbxNode& read = *back.Root().Find("Objects");
      ASSERT_EQ(read.children.size(), made.size());
      // The compressed arrays' stored bytes lie in one block as in the file.
      const char* firstStored = nullptr;
      size_t firstAt = 0;
      for (size_t i = 0; i < made.size(); ++i) {
        const QTV_FbxProperty& p = read.children[i].properties[0];
        const std::string_view stored = p.StoredBytes();
        ASSERT_FALSE(stored.empty()) << i;
        const size_t at = bytes.find(std::string(stored));
        ASSERT_NE(at, std::string::npos) << i;
        if (p.Encoding() != 1) continue;
        if (!firstStored) {
          firstStored = stored.data();
          firstAt = at;
        }
        EXPECT_EQ(stored.data() - firstStored, static_cast<std::ptrdiff_t>(at - firstAt)) << i;
        ReleaseKept(p, keep);
      }
      EXPECT_EQ(back.ToBinary(), bytes);
      // Every other array let go, one by one; a copy of the rest kept.
      for (size_t i = 0; i < made.size(); ++i) {
        if (i % 2 == 0) read.children[i].ReleaseArrays();
        else copies.push_back(read.children[i].properties[0]);
        for (size_t j = i + 1; j < made.size(); ++j)
          EXPECT_TRUE(exact(read.children[j].properties[0], made[j])) << i << " let go, " << j << " read";
      }
    }
    // The document is gone; its arrays' copies read on.
    for (size_t k = 0; k < copies.size(); ++k) EXPECT_TRUE(exact(copies[k], made[2 * k + 1])) << 2 * k + 1;
  }
  // The last byte of each compressed array's checksum changed in turn.
  for (size_t i = 0; i < made.size(); ++i) {
    const QTV_FbxProperty& p = objects.children[i].properties[0];
    if (p.Encoding() != 1) continue;
    const std::string stored(p.StoredBytes());
    std::string damaged = bytes;
    const size_t at = damaged.find(stored);
    ASSERT_NE(at, std::string::npos);
    damaged[at + stored.size() - 1] ^= 0x21;
    write(damaged);
    for (const bool keep : {false, true}) {
      QTV_FbxDocument back;
      std::string error;
      EXPECT_FALSE(back.Read(path, error, keep)) << i;
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    }
  }
  std::remove(path.c_str());
}

TEST(FbxDocument, NewDocumentsGetAFooterAndReadBack) {
  QTV_FbxDocument doc;
  QTV_FbxNode& objects = doc.Root().Add("Objects");
  QTV_FbxNode& geometry = objects.Add("Geometry");
  geometry.properties.push_back(QTV_FbxProperty::Int64(100));
  geometry.properties.push_back(QTV_FbxProperty::String(std::string("Box\0\x01Geometry", 13)));
  geometry.Add("Vertices").properties.push_back(QTV_FbxProperty::Doubles({0, 1, 2}, true));
  geometry.Add("Flags").properties.push_back(QTV_FbxProperty::Bool(true));
  for (uint32_t version : {7400u, 7500u}) {
    doc.SetVersion(version);
    const std::string bytes = doc.ToBinary();
    EXPECT_EQ(bytes.size() % 16, 0u) << "the footer ends aligned";
    QTV_FbxDocument back;
    std::string error;
    ASSERT_TRUE(back.Parse(bytes.data(), bytes.size(), "new.fbx", error)) << error;
    ExpectSameTree(doc.Root(), back.Root(), "");
    EXPECT_EQ(back.Root().Find("Objects")->Find("Geometry")->Find("Flags")->properties[0],
              QTV_FbxProperty::Bool(true));
    EXPECT_EQ(back.ToBinary(), bytes);
  }
}

// Byte arrays ('c'), plain and compressed, hold one byte a value; a record
// holding a value of a type not known here is kept with its values unread and
// written back as it was, while the records around it and inside it read as
// any others.
TEST(FbxDocument, ByteArraysReadAndUnknownValueTypesLeaveTheirRecordUnread) {
  std::string thumbnail(300, '\0');
  for (size_t i = 0; i < thumbnail.size(); ++i) thumbnail[i] = static_cast<char>(i * 7);
  uLongf length = compressBound(static_cast<uLong>(thumbnail.size()));
  std::string packed(length, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(thumbnail.data()),
           thumbnail.size());
  packed.resize(length);
  for (uint32_t version : {7400u, 7500u}) {
    SCOPED_TRACE(version);
    const bool wide = version >= 7500;
    const std::string nullRecord(wide ? 25 : 13, '\0');
    Bytes plain, zipped, odd;
    plain.raw("c").put<uint32_t>(3).put<uint32_t>(0).put<uint32_t>(3).raw(std::string("\x00\x80\xff", 3));
    zipped.raw("c").put<uint32_t>(300).put<uint32_t>(1).put<uint32_t>(static_cast<uint32_t>(packed.size())).raw(packed);
    // A value of type 'Q', then a compressed array: both unread.
    odd.raw("I").put<int32_t>(5).raw("Q").put<uint32_t>(0xdeadbeef);
    odd.raw("i").put<uint32_t>(8).put<uint32_t>(1).put<uint32_t>(static_cast<uint32_t>(Compressed({1, 2, 3, 4, 5, 6, 7, 8}).size()))
        .raw(Compressed({1, 2, 3, 4, 5, 6, 7, 8}));
    std::string file = Header(version);
    file += Record(file.size(), wide, "Plain", 1, plain.s, "");
    file += Record(file.size(), wide, "Zipped", 1, zipped.s, "");
    {
      const size_t at = file.size();
      const size_t head = (wide ? 24 : 12) + 1 + 3;
      Bytes inner;
      inner.raw("S").put<uint32_t>(2).raw("ok");
      const std::string leaf = Record(at + head + odd.s.size(), wide, "Leaf", 1, inner.s, "");
      file += Record(at, wide, "Odd", 3, odd.s, leaf + nullRecord);
    }
    Bytes after;
    after.raw("L").put<int64_t>(77);
    file += Record(file.size(), wide, "After", 1, after.s, "");
    file += nullRecord;
    file += "footer";
    QTV_FbxDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Parse(file.data(), file.size(), "bytes.fbx", error)) << error;
    ASSERT_EQ(doc.Root().children.size(), 4u);
    std::vector<int64_t> ints;
    const QTV_FbxProperty& small = doc.Root().children[0].properties[0];
    EXPECT_EQ(small.Type(), 'c');
    ASSERT_TRUE(small.GetInts(ints));
    EXPECT_EQ(ints, (std::vector<int64_t>{0, 128, 255}));
    const QTV_FbxProperty& large = doc.Root().children[1].properties[0];
    EXPECT_EQ(large.Encoding(), 1u);
    ASSERT_TRUE(large.GetInts(ints));
    ASSERT_EQ(ints.size(), thumbnail.size());
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(ints[i], static_cast<uint8_t>(thumbnail[i])) << i;
    const QTV_FbxNode& unread = doc.Root().children[2];
    EXPECT_EQ(unread.name, "Odd");
    EXPECT_TRUE(unread.Unread());
    EXPECT_TRUE(unread.properties.empty());
    ASSERT_NE(unread.Find("Leaf"), nullptr);
    EXPECT_EQ(unread.Find("Leaf")->properties[0].AsText(), "ok");
    EXPECT_FALSE(doc.Root().children[0].Unread());
    EXPECT_EQ(doc.Root().children[3].properties[0].AsInt(), 77);
    EXPECT_EQ(doc.ToBinary(), file) << "written back byte for byte";
    // The ASCII form keeps the byte arrays' values and leaves the unread record out.
    const std::string ascii = doc.ToAscii();
    QTV_FbxDocument text;
    ASSERT_TRUE(text.Parse(ascii.data(), ascii.size(), "bytes.fbx", error)) << error << "\n" << ascii;
    ASSERT_EQ(text.Root().children.size(), 3u) << ascii;
    ASSERT_TRUE(text.Root().children[1].properties[0].GetInts(ints));
    EXPECT_EQ(ints.size(), thumbnail.size());
    EXPECT_EQ(text.Root().children[2].name, "After");
  }
}

// Raw values in the ASCII form: the base64 text after an empty first place,
// on the next line or split over several lines (each piece with its own
// padding), is read as the bytes; raw values are written so and read back
// as raw values.
TEST(FbxDocument, AsciiRawValuesReadAsBytesAndWriteBackAsThemselves) {
  const std::string text =
      "; FBX 7.5.0 project file\n"
      "Objects:  {\n"
      "\tVideo: 1, \"Video::Map\", \"Clip\" {\n"
      "\t\tType: \"Clip\"\n"
      "\t\tContent: ,\n"
      "\t\t \"AAEC/w==\",\n"
      "\t\t \"QUJD\"\n"
      "\t}\n"
      "\tVideo: 2, \"Video::Same\", \"Clip\" {\n"
      "\t\tContent: , \"SGk=\"\n"
      "\t}\n"
      "\tVideo: 3, \"Video::Empty\", \"Clip\" {\n"
      "\t\tContent: , \"\"\n"
      "\t\tFileName: \"a.png\"\n"
      "\t}\n"
      "}\n";
  QTV_FbxDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Parse(text.data(), text.size(), "media.fbx", error)) << error;
  const std::vector<QTV_FbxNode>& videos = doc.Root().Find("Objects")->children;
  ASSERT_EQ(videos.size(), 3u);
  const std::string expected[] = {std::string("\x00\x01\x02\xff" "ABC", 7), "Hi", ""};
  for (size_t i = 0; i < 3; ++i) {
    const QTV_FbxNode* content = videos[i].Find("Content");
    ASSERT_NE(content, nullptr) << i;
    ASSERT_EQ(content->properties.size(), 1u) << i;
    EXPECT_EQ(content->properties[0].Type(), 'R') << i;
    EXPECT_EQ(content->properties[0].AsText(), expected[i]) << i;
  }
  EXPECT_EQ(videos[2].Find("FileName")->properties[0].AsText(), "a.png");
  // Written in either form and read again: raw values still.
  const std::string binary = doc.ToBinary();
  QTV_FbxDocument fromBinary;
  ASSERT_TRUE(fromBinary.Parse(binary.data(), binary.size(), "media.fbx", error)) << error;
  const std::string ascii = fromBinary.ToAscii();
  QTV_FbxDocument again;
  ASSERT_TRUE(again.Parse(ascii.data(), ascii.size(), "media.fbx", error)) << error << "\n" << ascii;
  const std::vector<QTV_FbxNode>& read = again.Root().Find("Objects")->children;
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const QTV_FbxNode* content = read[i].Find("Content");
    ASSERT_NE(content, nullptr) << i;
    ASSERT_EQ(content->properties.size(), 1u) << i << "\n" << ascii;
    EXPECT_EQ(content->properties[0].Type(), 'R') << i << "\n" << ascii;
    EXPECT_EQ(content->properties[0].AsText(), expected[i]) << i;
  }
  // A text after an empty first place that is no base64 stays a text.
  const std::string notBase64 = "Objects:  {\n\tContent: , \"not base64!\"\n}\n";
  QTV_FbxDocument plain;
  ASSERT_TRUE(plain.Parse(notBase64.data(), notBase64.size(), "text.fbx", error)) << error;
  EXPECT_EQ(plain.Root().Find("Objects")->Find("Content")->properties[0].Type(), 'S');
}

// Texts holding line breaks, tabs or other control characters are written
// with blanks in their place in the ASCII form, which then reads back with
// its records and lines as they were.
TEST(FbxDocument, ControlCharactersInTextsBecomeBlanksInTheAsciiForm) {
  const struct {
    const char* what;
    std::string name;
  } cases[] = {{"line feed", "Bo\nx"}, {"carriage return", "Bo\rx"}, {"tab", "Bo\tx"}, {"control", "Bo\x01x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTV_FbxDocument doc;
    QTV_FbxNode& objects = doc.Root().Add("Objects");
    QTV_FbxNode& model = objects.Add("Model");
    model.properties.push_back(QTV_FbxProperty::Int64(10));
    model.properties.push_back(QTV_FbxProperty::String(c.name + std::string("\0\x01Model", 7)));
    model.properties.push_back(QTV_FbxProperty::String("Mesh"));
    model.Add("Name").properties.push_back(QTV_FbxProperty::String(c.name));
    objects.Add("After").properties.push_back(QTV_FbxProperty::Int32(1));
    const std::string ascii = doc.ToAscii();
    // Every line of the form holds one record or closes a block.
    size_t lines = 0;
    for (char ch : ascii) {
      lines += ch == '\n' ? 1 : 0;
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t') << int(ch);
    }
    EXPECT_EQ(lines, 3u + 6u) << ascii;  // the two heading lines and a blank one, then the records
    QTV_FbxDocument back;
    std::string error;
    ASSERT_TRUE(back.Parse(ascii.data(), ascii.size(), "names.fbx", error)) << error;
    const QTV_FbxNode* read = back.Root().Find("Objects");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->children.size(), 2u);
    EXPECT_EQ(read->children[0].properties[1].AsText(), std::string("Bo x\0\x01Model", 11));
    EXPECT_EQ(read->children[0].Find("Name")->properties[0].AsText(), "Bo x");
    EXPECT_EQ(read->children[1].name, "After");
  }
}

}  // namespace

namespace {

// A value in big-endian byte order.
struct BigBytes {
  std::string s;
  template <typename T>
  BigBytes& put(T v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    std::reverse(bytes, bytes + sizeof v);
    s.append(bytes, sizeof v);
    return *this;
  }
  BigBytes& raw(const std::string& text) {
    s += text;
    return *this;
  }
};

std::string BigRecord(size_t at, bool wide, const std::string& name, int propertyCount, const std::string& properties,
                      const std::string& nested) {
  const size_t head = (wide ? 24 : 12) + 1 + name.size();
  const size_t end = at + head + properties.size() + nested.size();
  BigBytes b;
  if (wide) b.put<uint64_t>(end).put<uint64_t>(propertyCount).put<uint64_t>(properties.size());
  else b.put<uint32_t>(static_cast<uint32_t>(end)).put<uint32_t>(propertyCount).put<uint32_t>(static_cast<uint32_t>(properties.size()));
  b.put<uint8_t>(static_cast<uint8_t>(name.size())).raw(name).raw(properties).raw(nested);
  return b.s;
}

}  // namespace

// Binary files of big-endian byte order (the header's byte after 0x1A is 1)
// read as their little-endian twins: every field, value and array element
// turned around, compressed arrays too. Written, they are little-endian.
TEST(FbxDocument, BigEndianBinaryFilesRead) {
  for (uint32_t version : {6100u, 7400u, 7500u}) {
    SCOPED_TRACE(version);
    const bool wide = version >= 7500;
    const std::string nullRecord(wide ? 25 : 13, '\0');
    BigBytes values;
    values.raw("Y").put<int16_t>(-3);
    values.raw("C").put<uint8_t>(1);
    values.raw("I").put<int32_t>(123456);
    values.raw("F").put<float>(0.25f);
    values.raw("D").put<double>(-1.5);
    values.raw("L").put<int64_t>(int64_t(1) << 40);
    values.raw("d").put<uint32_t>(2).put<uint32_t>(0).put<uint32_t>(16).put<double>(3.25).put<double>(-1.0);
    std::string bigInts;
    for (int32_t v : {0, 1, 2, -4, 1000, 1000, 1000, 1000}) {
      BigBytes e;
      e.put<int32_t>(v);
      bigInts += e.s;
    }
    uLongf length = compressBound(static_cast<uLong>(bigInts.size()));
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(bigInts.data()),
             bigInts.size());
    packed.resize(length);
    values.raw("i").put<uint32_t>(8).put<uint32_t>(1).put<uint32_t>(static_cast<uint32_t>(packed.size())).raw(packed);
    values.raw("S").put<uint32_t>(10).raw(std::string("Box\0\x01Model", 10));
    std::string file(std::string("Kaydara FBX Binary  \0\x1a\x01", 23));
    file += BigBytes().put<uint32_t>(version).s;
    const size_t valuesAt = file.size();
    const size_t innerAt = valuesAt + (wide ? 24 : 12) + 1 + 6 + values.s.size();
    BigBytes inner;
    inner.raw("I").put<int32_t>(42);
    file += BigRecord(valuesAt, wide, "Values", 9, values.s,
                      BigRecord(innerAt, wide, "Inner", 1, inner.s, "") + nullRecord);
    file += nullRecord;
    file += std::string(160, '\0');
    QTV_FbxDocument doc;
    std::string error;
    if (version == 6100) {
      // A 6.1 file is read, and turned: it holds no objects to turn.
      EXPECT_FALSE(doc.Parse(file.data(), file.size(), "big.fbx", error));
      EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
      EXPECT_NE(error.find("holds no objects"), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(doc.Parse(file.data(), file.size(), "big.fbx", error)) << error;
    EXPECT_EQ(doc.Version(), version);
    ASSERT_EQ(doc.Root().children.size(), 1u);
    const QTV_FbxNode& read = doc.Root().children[0];
    ASSERT_EQ(read.properties.size(), 9u);
    EXPECT_EQ(read.properties[0].AsInt(), -3);
    EXPECT_EQ(read.properties[1].AsInt(), 1);
    EXPECT_EQ(read.properties[2].AsInt(), 123456);
    EXPECT_EQ(read.properties[3].AsDouble(), 0.25);
    EXPECT_EQ(read.properties[4].AsDouble(), -1.5);
    EXPECT_EQ(read.properties[5].AsInt(), int64_t(1) << 40);
    std::vector<double> doubles;
    ASSERT_TRUE(read.properties[6].GetDoubles(doubles));
    EXPECT_EQ(doubles, (std::vector<double>{3.25, -1.0}));
    std::vector<int64_t> ints;
    ASSERT_TRUE(read.properties[7].GetInts(ints));
    EXPECT_EQ(ints, (std::vector<int64_t>{0, 1, 2, -4, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(read.properties[8].AsText(), std::string("Box\0\x01Model", 10));
    ASSERT_NE(read.Find("Inner"), nullptr);
    EXPECT_EQ(read.Find("Inner")->properties[0].AsInt(), 42);
    // Written, the file is little-endian and reads back the same.
    const std::string written = doc.ToBinary();
    EXPECT_EQ(written[22], '\0');
    QTV_FbxDocument again;
    ASSERT_TRUE(again.Parse(written.data(), written.size(), "again.fbx", error)) << error;
    EXPECT_EQ(again.ToBinary(), written);
  }
}

// Files whose top-level records end without their closing null record (the
// footer cut off, a null record cut short, the footer straight after the
// records, or a "zero end": a last record whose end offset is 0) read as the
// whole records before; written, they get a null record and a standard footer.
TEST(FbxDocument, FilesWithoutTheirClosingNullRecordReadTheirWholeRecords) {
  static const uint8_t kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                        0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
  for (uint32_t version : {7400u, 7500u}) {
    SCOPED_TRACE(version);
    const bool wide = version >= 7500;
    const std::string good = HandFile(version);
    const size_t recordsEnd = good.size() - 32 - (wide ? 25 : 13);  // before the null record and the footer
    const std::string records = good.substr(0, recordsEnd);
    Bytes zeroEnd;
    if (wide) zeroEnd.put<uint64_t>(0).put<uint64_t>(1).put<uint64_t>(5);
    else zeroEnd.put<uint32_t>(0).put<uint32_t>(1).put<uint32_t>(5);
    zeroEnd.put<uint8_t>(5).raw("Takes").raw("I").put<int32_t>(7);
    struct Case {
      const char* what;
      std::string bytes;
    } const cases[] = {
        {"no null record, no footer", records},
        {"a null record cut short", records + std::string(5, '\0')},
        {"the footer without the null record", records + std::string(reinterpret_cast<const char*>(kFooterId), 16) +
                                                   std::string(40, '\0')},
        {"a zero end", records + zeroEnd.s},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      QTV_FbxDocument doc;
      std::string error;
      ASSERT_TRUE(doc.Parse(c.bytes.data(), c.bytes.size(), "open.fbx", error)) << error;
      ASSERT_EQ(doc.Root().children.size(), 2u);
      EXPECT_EQ(doc.Root().children[0].name, "Values");
      EXPECT_EQ(doc.Root().children[0].properties.size(), 13u);
      EXPECT_EQ(doc.Root().children[1].name, "Empty");
      const std::string written = doc.ToBinary();
      EXPECT_EQ(written.substr(0, recordsEnd), records);
      EXPECT_EQ(written.substr(recordsEnd, wide ? 25 : 13), std::string(wide ? 25 : 13, '\0')) << "a null record";
      EXPECT_EQ(written.substr(recordsEnd + (wide ? 25 : 13), 16), std::string(reinterpret_cast<const char*>(kFooterId), 16));
      QTV_FbxDocument again;
      ASSERT_TRUE(again.Parse(written.data(), written.size(), "again.fbx", error)) << error;
      EXPECT_EQ(again.ToBinary(), written);
    }
  }
}

// Bare letters and words of ASCII files (MotionBuilder's and Maya's
// `Shading: W`, extrapolation `Type: A`, key flags) read as the values they
// are: a letter as a byte of the binary form, a word as text; the letters T,
// Y, F and N stay true and false. Written back, they are themselves.
TEST(FbxDocument, BareLettersAndWordsReadAsTheValuesTheyAre) {
  const std::string text =
      "; FBX 7.7.0 project file\n"
      "; Created by MotionBuilder\n"
      "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1004\n\tFBXVersion: 7700\n}\n"
      "Objects:  {\n"
      "\tModel: 200, \"Model::Body\", \"Mesh\" {\n"
      "\t\tVersion: 232\n"
      "\t\tShading: W\n"
      "\t\tCulling: \"CullingOff\"\n"
      "\t\tShow: Y\n"
      "\t}\n"
      "\tAnimationCurve: 300, \"AnimCurve::\", \"\" {\n"
      "\t\tDefault: 0\n"
      "\t\tKeyVer: 4009\n"
      "\t\tKeyTime: *1 {\n\t\t\ta: 0\n\t\t} \n"
      "\t\tPre-Extrapolation:  {\n\t\t\tType: C\n\t\t\tRepetition: 1\n\t\t}\n"
      "\t\tPost-Extrapolation:  {\n\t\t\tType: A\n\t\t\tRepetition: 1\n\t\t}\n"
      "\t\tFlags: Cubic, L,1, N\n"
      "\t\tInfinite: 1.#INF, -1.#IND\n"
      "\t}\n"
      "}\n";
  QTV_FbxDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Parse(text.data(), text.size(), "motion.fbx", error)) << error;
  const QTV_FbxNode* objects = doc.Root().Find("Objects");
  ASSERT_NE(objects, nullptr);
  const QTV_FbxNode* model = objects->Find("Model");
  const QTV_FbxNode* curve = objects->Find("AnimationCurve");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(curve, nullptr);
  const QTV_FbxProperty& shading = model->Find("Shading")->properties[0];
  EXPECT_EQ(shading.Type(), 'C');
  EXPECT_EQ(shading.AsText(), "W");
  EXPECT_EQ(model->Find("Show")->properties[0].Type(), 'C');
  EXPECT_EQ(model->Find("Show")->properties[0].AsInt(), 1);
  EXPECT_EQ(curve->Find("Pre-Extrapolation")->Find("Type")->properties[0].AsText(), "C");
  EXPECT_EQ(curve->Find("Post-Extrapolation")->Find("Type")->properties[0].AsText(), "A");
  const QTV_FbxNode* flags = curve->Find("Flags");
  ASSERT_EQ(flags->properties.size(), 4u);
  EXPECT_EQ(flags->properties[0].Type(), 'S');
  EXPECT_EQ(flags->properties[0].AsText(), "Cubic");
  EXPECT_EQ(flags->properties[1].AsText(), "L");
  EXPECT_EQ(flags->properties[2].AsInt(), 1);
  EXPECT_EQ(flags->properties[3].AsInt(), 0);
  const QTV_FbxNode* infinite = curve->Find("Infinite");
  ASSERT_EQ(infinite->properties.size(), 2u);
  EXPECT_TRUE(std::isinf(infinite->properties[0].AsDouble()) && infinite->properties[0].AsDouble() > 0);
  EXPECT_TRUE(std::isnan(infinite->properties[1].AsDouble()));

  const std::string ascii = doc.ToAscii();
  EXPECT_NE(ascii.find("Shading: W\n"), std::string::npos) << ascii;
  EXPECT_NE(ascii.find("Type: A\n"), std::string::npos) << ascii;
  const std::string binary = doc.ToBinary();
  for (const std::string* form : {&ascii, &binary}) {
    QTV_FbxDocument again;
    ASSERT_TRUE(again.Parse(form->data(), form->size(), "again.fbx", error)) << error;
    const QTV_FbxNode* read = again.Root().Find("Objects")->Find("Model")->Find("Shading");
    EXPECT_EQ(read->properties[0].AsText(), "W");
    EXPECT_EQ(again.Root().Find("Objects")->Find("AnimationCurve")->Find("Post-Extrapolation")->Find("Type")
                  ->properties[0].AsText(), "A");
  }
}

// Values of the ASCII form that are there but cannot be read (a number that
// is none, an array whose values do not match its count or that claims more
// than the file holds) leave their record unread, its text kept as it stands,
// and the records around it are read: a reader that needs such a record
// refuses the file. Written in the ASCII form the record is as it was; the
// binary form leaves it out.
TEST(FbxDocument, AsciiValuesThatCannotBeReadLeaveOnlyTheirRecordUnread) {
  const std::string text =
      "; FBX 7.4.0 project file\n"
      "Objects:  {\n"
      "\tGeometry: 100, \"Geometry::Box\", \"Mesh\" {\n"
      "\t\tVertices: *5 {\n\t\t\ta: 1,2\n\t\t} \n"
      "\t\tEdges: *4000000000 {\n\t\t\ta: 1\n\t\t}\n"
      "\t\tOdd: 1.2.3, 4,\n\t\t\t5\n"
      "\t\tSign: +\n"
      "\t\tWrapped: \"two\nlines\", 9z\n"
      "\t\tSplit: *2 \n\t\t{\t\ta: 0,Kaydara {\n\t\t}\n"
      "\t\tNamed: 1, Inner: 2\n"
      "\t\tNested: 7x {\n\t\t\tInside: 1\n\t\t}\n"
      "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t} \n"
      "\t}\n"
      "}\n"
      "Takes:  {\n\tCurrent: \"\"\n}\n";
  QTV_FbxDocument doc;
  std::string error;
  ASSERT_TRUE(doc.Parse(text.data(), text.size(), "values.fbx", error)) << error;
  const QTV_FbxNode* geometry = doc.Root().Find("Objects")->Find("Geometry");
  ASSERT_NE(geometry, nullptr);
  struct Unread {
    const char* name;
    const char* text;
  } const unread[] = {
      {"Vertices", "*5 {\n\t\t\ta: 1,2\n\t\t}"},
      {"Edges", "*4000000000 {\n\t\t\ta: 1\n\t\t}"},
      {"Odd", "1.2.3, 4,\n\t\t\t5"},
      {"Sign", "+"},
      {"Wrapped", "\"two\nlines\", 9z"},
      {"Split", "*2 \n\t\t{\t\ta: 0,Kaydara {\n\t\t}"},
      {"Named", "1, Inner: 2"},
      {"Nested", "7x"},
  };
  for (const Unread& u : unread) {
    const QTV_FbxNode* record = geometry->Find(u.name);
    ASSERT_NE(record, nullptr) << u.name;
    EXPECT_TRUE(record->Unread()) << u.name;
    EXPECT_TRUE(record->properties.empty()) << u.name;
    EXPECT_EQ(record->unreadText, u.text) << u.name;
  }
  ASSERT_NE(geometry->Find("Nested")->Find("Inside"), nullptr) << "the records inside an unread one are read";
  std::vector<int64_t> corners;
  ASSERT_TRUE(geometry->Find("PolygonVertexIndex")->properties[0].GetInts(corners));
  EXPECT_EQ(corners, (std::vector<int64_t>{0, 1, -3}));
  ASSERT_NE(doc.Root().Find("Takes"), nullptr);

  const std::string ascii = doc.ToAscii();
  EXPECT_NE(ascii.find("Odd: 1.2.3, 4,\n\t\t\t5\n"), std::string::npos) << ascii;
  QTV_FbxDocument again;
  ASSERT_TRUE(again.Parse(ascii.data(), ascii.size(), "again.fbx", error)) << error << "\n" << ascii;
  for (const Unread& u : unread)
    EXPECT_EQ(again.Root().Find("Objects")->Find("Geometry")->Find(u.name)->unreadText, u.text) << u.name;
  const std::string binary = doc.ToBinary();
  QTV_FbxDocument fromBinary;
  ASSERT_TRUE(fromBinary.Parse(binary.data(), binary.size(), "binary.fbx", error)) << error;
  const QTV_FbxNode* written = fromBinary.Root().Find("Objects")->Find("Geometry");
  ASSERT_NE(written, nullptr);
  for (const char* name : {"Vertices", "Edges", "Odd", "Sign", "Wrapped", "Split", "Named", "Nested"})
    EXPECT_EQ(written->Find(name), nullptr) << name;
  EXPECT_NE(written->Find("PolygonVertexIndex"), nullptr);
}
