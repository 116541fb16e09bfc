// The DUF/DSF texts the tests and the fuzz targets' seeds share: a quad
// figure file whose marked parts the tests replace. No test framework here:
// the fuzz targets include it too.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The text with each pair's first text replaced by its second (every occurrence).
inline std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes)
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// One quad over four vertices: groups "a" and "b", material "m", the polygon
// in group 1; a UV set "uvs" of four UVs with one corner override; a morph
// "smile" of two deltas. Marked parts (@NAME@) are what tests replace.
inline const char* kQuadDsf = R"({
	"file_version" : "0.6.0.0",
	"geometry_library" : [
		{
			"id" : "geo",
			"name" : "geo",
			"vertices" : {
				"count" : @VCOUNT@,
				"values" : [
					[ 0, 0, 0 ],
					[ 1, 0, 0 ],
					[ 1, 1, 0 ],
					[ 0, 1, 0 ]
				]
			},
@GROUPS@
			"polylist" : {
				"count" : @PCOUNT@,
				"values" : [
					@POLYGON@
				]
			},
			"default_uv_set" : "@DEFAULTUV@"
		}
	],
	"uv_set_library" : [
		{
			"id" : "uvs",
			"uvs" : {
				"count" : @UVCOUNT@,
				"values" : [
					[ 0, 0 ],
					[ 1, 0 ],
					[ 1, 1 ],
					[ 0, 1 ]
				]
			},
@OVERRIDES@
		}
	],
	"modifier_library" : [
		{
			"id" : "smile",
			"name" : "smile",
			"morph" : {
				"vertex_count" : @MORPHVCOUNT@,
				"deltas" : {
					"count" : @DCOUNT@,
					"values" : [
						[ 0, 0.1, 0, 0 ],
						@DELTA@
					]
				}
			}
		}
	]
}
)";

inline const char* kQuadGroups = R"(			"polygon_groups" : {
				"count" : 2,
				"values" : [
					"a",
					"b"
				]
			},
			"polygon_material_groups" : {
				"count" : 1,
				"values" : [
					"m"
				]
			},)";

inline const char* kQuadOverrides = R"(			"polygon_vertex_indices" : [
				[ 0, 3, 1 ]
			])";

inline std::string QuadDsf(std::vector<std::pair<std::string, std::string>> changes = {}) {
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"@VCOUNT@", "4"},       {"@GROUPS@", kQuadGroups}, {"@PCOUNT@", "1"},           {"@POLYGON@", "[ 1, 0, 0, 1, 2, 3 ]"},
      {"@DEFAULTUV@", "#uvs"}, {"@UVCOUNT@", "4"},        {"@OVERRIDES@", kQuadOverrides}, {"@MORPHVCOUNT@", "4"},
      {"@DCOUNT@", "2"},       {"@DELTA@", "[ 3, 0, 0.2, 0 ]"},
  };
  std::string text = Replaced(kQuadDsf, changes);
  return Replaced(text, defaults);
}
