// Small FBX scenes in the ASCII form as other programs write them, made by
// the tests: a Maya scene whose nodes carry a namespace ("Slime_002:Body"),
// a 3ds Max scene of instances (one geometry used by several nodes), a face
// of more corners than a polygon holds, and a mesh with two UV sets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace fbx_fixtures {

template <class T>
std::string Joined(const std::vector<T>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) text += ",";
    if constexpr (std::is_floating_point_v<T>) {
      char number[64];
      std::snprintf(number, sizeof number, "%.9g", static_cast<double>(values[i]));
      text += number;
    } else {
      text += std::to_string(values[i]);
    }
  }
  return text;
}

// "Name: *count {\n a: values\n}" at the given indentation.
template <class T>
std::string Array(const std::string& tabs, const char* name, const std::vector<T>& values) {
  return tabs + name + ": *" + std::to_string(values.size()) + " {\n" + tabs + "\ta: " + Joined(values) + "\n" + tabs +
         "}\n";
}

inline std::string Header(const char* creator) {
  return std::string("; FBX 7.4.0 project file\n; ----------------------------------------------------\n\n") +
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n\tCreator: \"" + creator +
         "\"\n}\nGlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n\t\tP: \"UpAxis\", \"int\", \"Integer\", "
         "\"\",1\n\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\n";
}

// A mesh record: points, polygons (the last corner of each complemented),
// UV sets (by polygon vertex through indices, one per corner), one material
// for every polygon.
struct UVSet {
  std::string name;
  std::vector<double> uv;
  std::vector<int> index;
};

inline std::string Geometry(long long id, const std::string& name, const std::vector<double>& points,
                            const std::vector<std::vector<int>>& polygons, const std::vector<UVSet>& sets) {
  std::vector<int> corners;
  for (const auto& polygon : polygons)
    for (size_t c = 0; c < polygon.size(); ++c) corners.push_back(c + 1 == polygon.size() ? ~polygon[c] : polygon[c]);
  std::string text = "\tGeometry: " + std::to_string(id) + ", \"Geometry::" + name + "\", \"Mesh\" {\n";
  text += Array("\t\t", "Vertices", points);
  text += Array("\t\t", "PolygonVertexIndex", corners);
  text += "\t\tGeometryVersion: 124\n";
  for (size_t s = 0; s < sets.size(); ++s) {
    text += "\t\tLayerElementUV: " + std::to_string(s) + " {\n\t\t\tVersion: 101\n\t\t\tName: \"" + sets[s].name +
            "\"\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: "
            "\"IndexToDirect\"\n";
    text += Array("\t\t\t", "UV", sets[s].uv);
    text += Array("\t\t\t", "UVIndex", sets[s].index);
    text += "\t\t}\n";
  }
  text += "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n\t\t\tMappingInformationType: "
          "\"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tMaterials: *1 {\n\t\t\t\ta: "
          "0\n\t\t\t}\n\t\t}\n";
  for (size_t s = 0; s < std::max<size_t>(sets.size(), 1); ++s) {
    text += "\t\tLayer: " + std::to_string(s) + " {\n\t\t\tVersion: 100\n";
    if (s == 0)
      text += "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
    if (s < sets.size())
      text += "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: " + std::to_string(s) +
              "\n\t\t\t}\n";
    text += "\t\t}\n";
  }
  return text + "\t}\n";
}

inline std::string Model(long long id, const std::string& name, double x) {
  return "\tModel: " + std::to_string(id) + ", \"Model::" + name +
         "\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", "
         "\"\", \"A\"," +
         Joined(std::vector<double>{x, 0, 0}) +
         "\n\t\t}\n\t\tShading: T\n\t\tCulling: \"CullingOff\"\n\t}\n";
}

inline std::string Material(long long id, const std::string& name) {
  return "\tMaterial: " + std::to_string(id) + ", \"Material::" + name +
         "\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t\tMultiLayer: 0\n\t\tProperties70:  {\n"
         "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.8,0.6,0.4\n"
         "\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\",0,0,0\n"
         "\t\t\tP: \"SpecularColor\", \"Color\", \"\", \"A\",0.5,0.5,0.5\n"
         "\t\t\tP: \"ShininessExponent\", \"Number\", \"\", \"A\",20\n\t\t}\n\t}\n";
}

// A texture as Maya writes it: the file where it was on the artist's disk,
// the placement numbers without a decimal point, and the UV set it uses.
inline std::string Texture(long long id, const std::string& name, const std::string& file, const std::string& uvSet) {
  const std::string absolute = "C:/Users/artist/Documents/maya/projects/slime/sourceimages/" + file;
  return "\tTexture: " + std::to_string(id) + ", \"Texture::" + name +
         "\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n\t\tTextureName: \"Texture::" + name +
         "\"\n\t\tProperties70:  {\n\t\t\tP: \"UVSet\", \"KString\", \"\", \"\", \"" + uvSet +
         "\"\n\t\t\tP: \"UseMaterial\", \"bool\", \"\", \"\",1\n\t\t}\n\t\tMedia: \"Video::" + name +
         "\"\n\t\tFileName: \"" + absolute + "\"\n\t\tRelativeFilename: \"sourceimages\\\\" + file +
         "\"\n\t\tModelUVTranslation: 0,0\n\t\tModelUVScaling: 1,1\n\t\tTexture_Alpha_Source: \"None\"\n\t\tCropping: "
         "0,0,0,0\n\t}\n";
}

inline std::string Connections(const std::vector<std::string>& lines) {
  std::string text = "Connections:  {\n";
  for (const std::string& line : lines) text += "\tC: " + line + "\n";
  return text + "}\n";
}

// A box of the given size around x: 8 points, 6 quads, 14 UVs.
struct Box {
  std::vector<double> points;
  std::vector<std::vector<int>> quads{{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  UVSet uvs;
  explicit Box(double size, const char* set = "map1") {
    for (int i = 0; i < 8; ++i) {
      points.push_back((i == 1 || i == 2 || i == 5 || i == 6) ? size : -size);
      points.push_back((i == 2 || i == 3 || i == 6 || i == 7) ? size : -size);
      points.push_back(i >= 4 ? size : -size);
    }
    uvs.name = set;
    uvs.uv = {0, 0, 0.25, 0, 0.5, 0, 0.75, 0, 0, 0.25, 0.25, 0.25, 0.5, 0.25, 0.75, 0.25, 0, 0.5, 0.25, 0.5, 0.5, 0.5, 0.75, 0.5, 0, 0.75, 0.25, 0.75};
    uvs.index = {0, 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 4, 8, 10, 11, 9, 10, 12, 13, 11, 1, 0, 4, 7};
  }
};

// A Maya scene with namespaces: the meshes "Slime_002:Body" and
// "Slime_002:Eyes" share the material "Slime_002:lambert2", whose diffuse
// colour takes the texture "slime.png".
inline std::string MayaNamespaces() {
  const Box body(1.0), eyes(0.25);
  std::string text = Header("FBX SDK/FBX Plugins version 2019.0");
  text += "Objects:  {\n";
  text += Geometry(2001, "Slime_002:BodyShape", body.points, body.quads, {body.uvs});
  text += Model(1001, "Slime_002:Body", 0);
  text += Geometry(2002, "Slime_002:EyesShape", eyes.points, eyes.quads, {eyes.uvs});
  text += Model(1002, "Slime_002:Eyes", 0.5);
  text += Material(3001, "Slime_002:lambert2");
  text += Texture(4001, "Slime_002:file1", "slime.png", "map1");
  text += "}\n";
  return text + Connections({"\"OO\",1001,0", "\"OO\",2001,1001", "\"OO\",3001,1001", "\"OO\",1002,0",
                             "\"OO\",2002,1002", "\"OO\",3001,1002", "\"OP\",4001,3001, \"DiffuseColor\""});
}

// A 3ds Max scene of instances: the nodes "Box001" to "Box00<count>" use the
// one geometry 2001, each with the material "01 - Default".
inline std::string MaxInstances(int count) {
  const Box box(1.0, "UVChannel_1");
  std::string text = Header("FBX SDK/FBX Plugins version 2018.1.1");
  text += "Objects:  {\n";
  text += Geometry(2001, "", box.points, box.quads, {box.uvs});
  for (int i = 0; i < count; ++i) text += Model(1001 + i, "Box00" + std::to_string(i + 1), 3.0 * i);
  text += Material(3001, "01 - Default");
  text += "}\n";
  std::vector<std::string> links;
  for (int i = 0; i < count; ++i) {
    const std::string model = std::to_string(1001 + i);
    links.push_back("\"OO\"," + model + ",0");
    links.push_back("\"OO\",2001," + model);
    links.push_back("\"OO\",3001," + model);
  }
  return text + Connections(links);
}

// A disc of `sides` points around the origin as one face, between a quad
// and a triangle beside it: with `pieceLimit` > 0 the face is given as the
// pieces of a fan from its first corner, each of at most that many corners
// (what the import makes of a face a polygon cannot hold). UVs by corner,
// one per point.
inline std::string Disc(int sides, int pieceLimit) {
  std::vector<double> points, uv;
  for (int i = 0; i < sides; ++i) {
    const double a = 2.0 * M_PI * i / sides;
    points.insert(points.end(), {std::cos(a), std::sin(a), 0.0});
    uv.insert(uv.end(), {0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a)});
  }
  // The quad and the triangle beside the disc.
  for (const double p : {3.0, 0.0, 0.0, 4.0, 0.0, 0.0, 4.0, 1.0, 0.0, 3.0, 1.0, 0.0, 5.0, 0.0, 0.0, 6.0, 0.0, 0.0})
    points.push_back(p);
  for (int i = 0; i < 6; ++i) uv.insert(uv.end(), {0.1 * i, 0.05 * i});
  std::vector<std::vector<int>> polygons{{sides, sides + 1, sides + 2, sides + 3}};
  if (pieceLimit <= 0) {
    polygons.emplace_back();
    for (int i = 0; i < sides; ++i) polygons.back().push_back(i);
  } else {
    for (int first = 1; first + 1 < sides;) {
      const int last = std::min(sides - 1, first + pieceLimit - 2);
      polygons.emplace_back(std::vector<int>{0});
      for (int i = first; i <= last; ++i) polygons.back().push_back(i);
      first = last;
    }
  }
  polygons.push_back({sides + 1, sides + 4, sides + 5});
  UVSet set{"map1", uv, {}};
  for (const auto& polygon : polygons) set.index.insert(set.index.end(), polygon.begin(), polygon.end());
  std::string text = Header("FBX SDK/FBX Plugins version 2019.0");
  text += "Objects:  {\n";
  text += Geometry(2001, "DiscShape", points, polygons, {set});
  text += Model(1001, "Disc", 0);
  text += Material(3001, "lambert1");
  text += "}\n";
  return text + Connections({"\"OO\",1001,0", "\"OO\",2001,1001", "\"OO\",3001,1001"});
}

// A box with the UV sets `names` (the second and later a lightmap's layout,
// each in a layer of its own), whose material's texture uses the set
// `textured`; with `only` the mesh holds that set alone (as the import takes it).
inline std::string BoxWithUVSets(const std::vector<std::string>& names, const std::string& textured, int only = -1) {
  const Box box(1.0);
  std::vector<UVSet> sets;
  for (size_t s = 0; s < names.size(); ++s) {
    UVSet set = box.uvs;
    set.name = names[s];
    if (s > 0)
      for (size_t i = 0; i < set.uv.size(); ++i) set.uv[i] = 0.9 - set.uv[i] * 0.5 - 0.01 * s;
    if (only < 0 || static_cast<size_t>(only) == s) sets.push_back(set);
  }
  std::string text = Header("FBX SDK/FBX Plugins version 2019.0");
  text += "Objects:  {\n";
  text += Geometry(2001, "BoxShape", box.points, box.quads, sets);
  text += Model(1001, "Box", 0);
  text += Material(3001, "lambert1");
  text += Texture(4001, "file1", "box.png", textured);
  text += "}\n";
  return text + Connections({"\"OO\",1001,0", "\"OO\",2001,1001", "\"OO\",3001,1001", "\"OP\",4001,3001, \"DiffuseColor\""});
}

}  // namespace fbx_fixtures
