// The pack-authoring tool: a tool without mouse work whose rows choose a
// conversion configuration in authoring form, the source and destination
// objects, run a test transfer (building the lookup files when "Client Mode"
// is off), bleed the lookup files and write the client pack.
//
// The "Source" and "Dest" rows list the objects of the scene's object walk;
// a stored position names the object at that place of the same walk, so the
// lists and the transfer always agree, nested objects included. Nothing is
// kept between presses: every press loads the configurations again.
#pragma once

#include <cstdint>

#include "events/QTV_Events.h"
#include "framework/QTV_Tools.h"

class QTV_Object;
class VarnockConversionJob;

class QTV_VarnockDev : public QTV_Tool {
 public:
  // "Varnock Development Tools" (text 1907), its warning hint, icon "VarnockDev".
  QTV_VarnockDev();
  void AddToolParameters() override;

  static bool OnPackageListEvent(QTVEvent& event);
  static bool OnSourceListEvent(QTVEvent& event);
  static bool OnDestListEvent(QTVEvent& event);
  static bool OnPerformTransformButton(QTVEvent& event);
  static bool OnCreateClientPackageButton(QTVEvent& event);
  static bool OnBleedLookupMapsButton(QTVEvent& event);

  // A test transfer with the chosen configuration and objects; the maps stay
  // on the destination object. Reports "Transfer Complete" or "Error in transfer".
  void PerformTransform();
  // Writes the chosen configuration's client pack.
  void WritePackage();
  // The object at `position` of the scene's object walk, or null.
  static QTV_Object* ResolveObject(int32_t position);

  float errorRadius = 0.01f;
  int32_t configurationIndex = -1;
  int32_t sourceObjectIndex = 1;
  int32_t destObjectIndex = 0;
  bool clientMode = false;

 private:
  static bool HandleObjectListEvent(QTVEvent& event, int32_t QTV_VarnockDev::*member);
  // Loads the authoring configurations into the job and makes the chosen one
  // current; false after the box "Error setting configuration".
  bool SelectConfiguration(VarnockConversionJob& job) const;
};

// Ternvale's part of the texture conversion: the real pack-authoring tool
// takes the place of the catalogue's stand-in. Varnock does not call it.
void QTV_RegisterVarnockAuthoring();
