// The DAZ Studio imports by import-source kind, for the input/output
// manager's import dispatcher.
#pragma once

#include <cstdint>
#include <string>

class QTV_IOManager;
class QTV_Object;

// Kind 8: a DUF scene (with the manager's "Import Textures" and "Import
// Morphs"); kind 6: DSF geometry and kind 7: a DSF UV set, both "file#id"
// references read onto `object`; kind 10: the morphs of a DSF file onto the
// current object. True when the reader succeeded; false for any other kind.
bool QTV_ImportDazContent(QTV_IOManager& io, int32_t kind, const std::string& path, QTV_Object* object = nullptr);
