// Hand-made DAZ Studio files for the program tests: a DSF file written from
// an OBJ mesh (positions, one material group, the polygons and its UVs with
// every corner's UV index) and a DUF scene node that places that geometry.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace daz_files {

// The parts of an OBJ file a DSF carries: positions, UVs, and per polygon
// its corners' vertex and UV indices (from 0).
struct ObjFile {
  // Each string is already the inside of a JSON array, such as "0.5, 1, -2", so the writers below
  // only add brackets, and the vectors' sizes serve as the DSF counts.
  std::vector<std::string> vertices, uvs;
  std::vector<std::vector<std::pair<int, int>>> polygons;
};

// Takes each line's first word as its key and passes over lines with keys other than v, vt and f,
// such as normals. A file that can't be opened yields empty lists rather than an error, so callers
// check that polygons were read.
inline ObjFile ReadObjParts(const std::string& path) {
  ObjFile obj;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::string rest;
    std::getline(words, rest);
    if (key == "v") {
      std::istringstream n(rest);
      double x, y, z;
      n >> x >> y >> z;
      std::ostringstream text;
      text << x << ", " << y << ", " << z;
      obj.vertices.push_back(text.str());
    } else if (key == "vt") {
      std::istringstream n(rest);
      double u, v;
      n >> u >> v;
      std::ostringstream text;
      text << u << ", " << v;
      obj.uvs.push_back(text.str());
    } else if (key == "f") {
      std::istringstream corners(rest);
      std::string corner;
      std::vector<std::pair<int, int>> polygon;
      while (corners >> corner) {
        // OBJ counts from 1 and DSF from 0. std::stoi stops at the slash, so the corner "7/9/3"
        // gives vertex 6 here and UV 8 below; a plain "7" takes 6 for both.
        const int v = std::stoi(corner) - 1;
        const size_t slash = corner.find('/');
        const int t = slash == std::string::npos ? v : std::stoi(corner.substr(slash + 1)) - 1;
        polygon.emplace_back(v, t);
      }
      obj.polygons.push_back(polygon);
    }
  }
  return obj;
}

inline std::string Lines(const std::vector<std::string>& elements, const char* indent) {
  std::string text;
  // JSON allows no comma after the last element, so that one gets only the newline. An empty list
  // gives empty text, which leaves a valid empty array.
  for (size_t i = 0; i < elements.size(); ++i)
    text += std::string(indent) + "[ " + elements[i] + " ]" + (i + 1 < elements.size() ? ",\n" : "\n");
  return text;
}

inline std::string SpotDsf(const ObjFile& obj) {
  std::vector<std::string> polygons, overrides;
  for (size_t p = 0; p < obj.polygons.size(); ++p) {
    // Every polygon row starts with these two values, ahead of its corners: a quad over vertices
    // 4, 5, 6 and 7 becomes "0, 0, 4, 5, 6, 7".
    std::string text = "0, 0";
    for (const auto& [v, t] : obj.polygons[p]) {
      text += ", " + std::to_string(v);
      // One row of polygon, vertex and UV index per corner, written even where the vertex and UV
      // indices agree. Corner (6, 8) of polygon 3 becomes "3, 6, 8".
      overrides.push_back(std::to_string(p) + ", " + std::to_string(v) + ", " + std::to_string(t));
    }
    polygons.push_back(text);
  }
  std::string dsf = "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"geometry_library\" : [\n\t\t{\n";
  // This id is the fragment that ends the geometry url in SceneNode; the two must stay the same.
  dsf += "\t\t\t\"id\" : \"spot\",\n\t\t\t\"vertices\" : {\n\t\t\t\t\"count\" : " + std::to_string(obj.vertices.size()) +
         ",\n\t\t\t\t\"values\" : [\n" + Lines(obj.vertices, "\t\t\t\t\t") + "\t\t\t\t]\n\t\t\t},\n";
  dsf += "\t\t\t\"polygon_material_groups\" : {\n\t\t\t\t\"count\" : 1,\n\t\t\t\t\"values\" : [\n\t\t\t\t\t\"Spot\"\n\t\t\t\t]\n\t\t\t},\n";
  dsf += "\t\t\t\"polylist\" : {\n\t\t\t\t\"count\" : " + std::to_string(polygons.size()) + ",\n\t\t\t\t\"values\" : [\n" +
         Lines(polygons, "\t\t\t\t\t") + "\t\t\t\t]\n\t\t\t},\n";
  // The reference has to match the id of the UV set written next.
  dsf += "\t\t\t\"default_uv_set\" : \"#spot_uvs\"\n\t\t}\n\t],\n";
  dsf += "\t\"uv_set_library\" : [\n\t\t{\n\t\t\t\"id\" : \"spot_uvs\",\n\t\t\t\"uvs\" : {\n\t\t\t\t\"count\" : " +
         std::to_string(obj.uvs.size()) + ",\n\t\t\t\t\"values\" : [\n" + Lines(obj.uvs, "\t\t\t\t\t") +
         "\t\t\t\t]\n\t\t\t},\n\t\t\t\"polygon_vertex_indices\" : [\n" + Lines(overrides, "\t\t\t\t") + "\t\t\t]\n\t\t}\n\t]\n}\n";
  return dsf;
}

// The text ends without comma or newline, so the caller joins nodes with ",\n". x goes in unquoted
// and must be a valid JSON number, such as "-1.5".
inline std::string SceneNode(const char* label, const char* x) {
  return std::string("\t\t\t{\n\t\t\t\t\"id\" : \"spot-") + label + "\",\n\t\t\t\t\"url\" : \"#spot\",\n\t\t\t\t\"label\" : \"" +
         label + "\",\n\t\t\t\t\"geometries\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"spot\",\n" +
         "\t\t\t\t\t\t\"url\" : \"/data/Spot/spot.dsf#spot\"\n\t\t\t\t\t}\n\t\t\t\t],\n" +
         "\t\t\t\t\"translation\" : [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"id\" : \"x\",\n\t\t\t\t\t\t\"current_value\" : " + x +
         "\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}";
}

}  // namespace daz_files
