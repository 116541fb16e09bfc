// The interface-variable events: wheel and key steps of the brush settings.
#include "events/QTV_InterfaceVariableEvents.h"

#include <cmath>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"

namespace {
float WheelSensitivity() {
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) return engine->mouseWheelSensitivity;
  return 0.5f;  // the engine's default
}
}  // namespace

float QTV_BrushSettingStep(QTV_BrushSetting setting, float value, bool fromWheel, float sensitivity) {
  const float s = sensitivity;
  // From the wheel a higher sensitivity gives a finer step: 0 gives 0.25, 0.5 gives 0.13 and 1
  // gives 0.01. Keys step by a fixed 0.05.
  if (setting != QTV_BrushSetting::Size) return fromWheel ? (1.0f - s) * 0.25f + s * 0.01f : 0.05f;

  // Small brushes take finer steps: below a quarter the step shrinks with the
  // square of the size. The wheel's sensitivity blends towards the coarse step.
  float t = value;
  // Both branches meet at 0.25, where t is 0.25 either way, so the step does not jump there. A
  // size of 0.1 gives t = 0.4 * 0.4 * 0.25 = 0.04.
  if (value < 0.25f) {
    const float fourV = 4.0f * value;
    t = fourV * fourV * 0.25f;
  }
  if (fromWheel) {
    const float r = std::sqrt(s);
    // Sensitivity 1 leaves t as it is, 0 forces t to 1, and 0.25 gives r = 0.5, halfway between t
    // and 1.
    t = r * t + (1.0f - r);
  }
  // Maps t from 0..1 to a step of 0.005..0.1, so a brush of size 0 can still grow. With t = 0.04
  // the step is 0.0088.
  return static_cast<float>((1.0 - static_cast<double>(t)) * 0.005 + static_cast<double>(t) * 0.1);
}

bool QTV_Events_InterfaceVariablesCB(QTVEvent& event) {
  QTV_TRACE("QTV_Events_InterfaceVariablesCB", 1);
  if (event.id < eEventStrengthUp || event.id > eEventSpacingDown) return true;  // 2000 has no action

  static const QTV_BrushSetting kSettings[5] = {QTV_BrushSetting::Strength, QTV_BrushSetting::Size,
                                                QTV_BrushSetting::Density, QTV_BrushSetting::Hardness,
                                                QTV_BrushSetting::Spacing};
  // Relies on the ids running in up/down pairs in the order of the table: 2006 gives 5 / 2 = 2,
  // density, and the remainder 1 means down.
  const QTV_BrushSetting setting = kSettings[(event.id - eEventStrengthUp) / 2];
  const bool up = (event.id - eEventStrengthUp) % 2 == 0;

  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  // A tool without this setting still counts the event as handled; nothing is changed or printed.
  if (!tools.HasBrushSetting(setting)) return true;

  const bool fromWheel = event.A[0] == 1;
  const float value = tools.GetBrushSettingValue(setting);
  const float step = QTV_BrushSettingStep(setting, value, fromWheel, fromWheel ? WheelSensitivity() : 0.0f);
  const float candidate = up ? value + step : value - step;

  float newValue;
  if (setting == QTV_BrushSetting::Strength) {
    // The strength row's own bounds, not 0..1.
    const float minimum = tools.GetBrushSettingMinimum(setting);
    const float maximum = tools.GetBrushSettingMaximum(setting);
    newValue = candidate > maximum ? maximum : std::fmax(minimum, candidate);
  } else {
    // A size of 0.98 steps up by about 0.098 and is held at 1.
    newValue = std::fmin(1.0f, std::fmax(0.0f, candidate));
  }

  // Prints the clamped newValue, not the stored one, so it may run before or after the value is
  // set; 0.5 shows as 50.
  auto printMessage = [&] {
    const float percent = newValue * 100.0f;
    QTV_OS::PrintMessageNoRepeat("%s - %s - %.0f", tools.GetBrushSettingOwnerName(setting).c_str(),
                                 tools.GetBrushSettingRowName(setting).c_str(), percent);
  };

  switch (setting) {
    case QTV_BrushSetting::Strength:
      printMessage();
      tools.SetBrushSettingValue(setting, newValue);
      // Marked after the new value is stored, so a rebuild that follows finds it.
      QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay();
      break;
    case QTV_BrushSetting::Size:
      tools.SetBrushSettingValue(setting, newValue);
      QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay();
      printMessage();
      // Posted during a pass, this waits for the next one; after several size steps the pending
      // test there reduces the posts to a single rebuild.
      QTV_PostEvent(eEventRebuildToolPage);  // the Tool page shows the new size
      break;
    default:
      tools.SetBrushSettingValue(setting, newValue);
      printMessage();
      break;
  }
  return true;
}
