// Project texts changed the way the damage tests change a saved project.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "object/QTV_TextBlock.h"

// A text data block of `bytes` as the writer writes one named `name`, `depth` tabs deep.
inline std::string TextDataBlock(const char* name, const std::string& bytes, int32_t depth) {
  FILE* file = std::tmpfile();
  if (!file) return "";
  const int32_t saved = QTV_TextBlockDepth;
  QTV_TextBlockDepth = depth;
  QTV_WriteBinaryTextBlock(file, bytes.data(), static_cast<int32_t>(bytes.size()), name);
  QTV_TextBlockDepth = saved;
  std::string text(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  const size_t read = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  text.resize(read);
  return text;
}

// The saved project with the binary deltas of the morph 'Lift' given as one
// sparse record on `vertex` instead; empty when the morph is not found.
inline std::string WithSparseLift(const std::string& saved, int32_t vertex) {
  const size_t morph = saved.find("\tmorph\tLift\n");
  const size_t key = morph == std::string::npos ? morph : saved.find("dataCompressed", morph);
  const size_t dataEnd = key == std::string::npos ? key : saved.find("DATA_END\n", key);
  const size_t close = dataEnd == std::string::npos ? dataEnd : saved.find("}\n", dataEnd);
  if (close == std::string::npos) return "";
  const size_t lineStart = saved.rfind('\n', key) + 1;
  const int32_t depth = static_cast<int32_t>(key - lineStart);
  const std::string tabs(static_cast<size_t>(depth), '\t');
  std::string record(16, '\0');
  const float delta[3] = {0.5f, 0.25f, 0.125f};
  std::memcpy(record.data(), &vertex, 4);
  std::memcpy(record.data() + 4, delta, 12);
  const std::string sparse =
      tabs + "Compressed\t1\n" + tabs + "DeltaCount\t1\n" + TextDataBlock("data", record, depth);
  return std::string(saved).replace(lineStart, close + 2 - lineStart, sparse);
}
