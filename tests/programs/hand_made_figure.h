// The hand-made figure of the program tests: a compressed character file
// whose one body part "spot" is Spot (spot_quadrangulated.obj) with a morph
// "Lift" and Spot's texture on the material "spot", written with its
// geometry and texture into a folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qtv_test_data.h"
#include "qtv_test_deflate.h"

// How the morph section of the figure is damaged: not at all; "Lift" giving
// another vertex count than the body part has; or, in the host's layout, the
// outermost block closed twice more than it opened before spot's channels
// (the figure itself stays readable).
enum class HandMadeMorphDamage { kNone, kWrongCount, kExtraCloses };

// Spot as one body part, the character file beside it, compressed. With
// bodySections the file is laid out as the host writes figures: the actors
// BODY:1 and spot:1 declared first, the figure, then their channels.
inline std::string WriteHandMadeFigure(const std::filesystem::path& folder, bool bodySections = false,
                                       HandMadeMorphDamage damage = HandMadeMorphDamage::kNone) {
  std::filesystem::create_directories(folder);
  std::ifstream in(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj"), std::ios::binary);
  std::string spot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(folder / "spot.obj", std::ios::binary) << "g spot\n" << spot;
  std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder / "spot_texture.png",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string spotChannels =
      "actor spot:1\n\t{\n\tchannels\n\t\t{\n\t\ttargetGeom Lift\n\t\t\t{\n\t\t\tname Lift\n"
      "\t\t\tindexes 2\n\t\t\tnumbDeltas " +
      std::string(damage == HandMadeMorphDamage::kWrongCount ? "500" : "2930") +
      "\n\t\t\tdeltas\n\t\t\t\t{\n"
      "\t\t\t\td 0 0 0.5 0\n\t\t\t\td 1 0 0.5 0\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n";
  const std::string figureBlock =
      "figure\n\t{\n\tname Spot Figure\n\troot spot:1\n"
      "\tmaterial spot\n\t\t{\n\t\tKdColor 1 1 1 1\n\t\ttextureMap \"spot_texture.png\"\n\t\t}\n\t}\n";
  const std::string head = "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile spot.obj\n";
  const std::string figure =
      bodySections ? head + "actor BODY:1\n\t{\n\tname BODY\n\t}\nactor spot:1\n\t{\n\tname spot\n\t}\n" +
                         figureBlock + "actor BODY:1\n\t{\n\tchannels\n\t\t{\n\t\t}\n\t}\n" +
                         (damage == HandMadeMorphDamage::kExtraCloses ? "}\n}\n" : "") + spotChannels + "}\n"
                   : head + spotChannels + figureBlock + "}\n";
  const std::filesystem::path path = folder / "figure.crz";
  std::ofstream(path, std::ios::binary) << QTV_TestDeflate(figure, 31);
  return path.string();
}
