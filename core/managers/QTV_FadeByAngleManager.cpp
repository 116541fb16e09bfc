#include "managers/QTV_FadeByAngleManager.h"

bool QTV_FadeByAngleManager::GetFadeByAngle(bool&, float&, float&) { return false; }
void QTV_FadeByAngleManager::SetFadeByAngle(bool, float, float) {}
