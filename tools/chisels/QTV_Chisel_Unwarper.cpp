/*
 * In unwarp mode 0, writes each affected vertex's displacement straight from UnwarpVertex. In mode
 * 1 DeformVertex leaves out untouched, and the header's overrides ask for a post-unwarp amount of
 * 1 instead. Stroke state and per-iteration vertex scales are prepared after the base class has
 * done its own part.
 */
#include "chisels/QTV_Chisel_Unwarper.h"

#include "framework/QTV_ToolCatalogue.h"
#include "texts/QTV_UITextTable.h"

QTV_UnwarperChisel::QTV_UnwarperChisel() {
  QTV_InitCatalogueTool(this, 1851, "UnwarpChisel");
  // Its strokes are the unwarp passes, with the base's weights and Retain Shape.
  DeclarePlainAnswers(this);
}

void QTV_UnwarperChisel::ResetStrokeState(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_Chisel::ResetStrokeState(mesh, viewport);
  const float b = strokeVectorB[0] * strokeVectorB[0] + strokeVectorB[1] * strokeVectorB[1] +
                  strokeVectorB[2] * strokeVectorB[2];
  // The squared length is compared, so a strokeVectorB shorter than about 0.00035 counts as
  // missing; DeformVertex passes that vector on.
  if (b < 1.1920929e-7f) ComputeStrokeCentre(mesh);
}

void QTV_UnwarperChisel::DeformVertex(QTV_Mesh* mesh, QTV_Viewport*, int32_t v, const float*, float s, float* out,
                                      const float*, const float*, float) {
  if (unwarpMode == 0) UnwarpVertex(mesh, v, s, out, strokeVectorB);
}

void QTV_UnwarperChisel::PrepareMeshForIterationIteration(QTV_Mesh* mesh) {
  QTV_Chisel::PrepareMeshForIterationIteration(mesh);
  PrepareVertexScales(mesh);
}

void QTV_UnwarperChisel::AddToolParameters() {
  QTV_Chisel::AddToolParameters();
  if (HasRetainShapeRow())
    AddSliderParameter(QTV_UITextTable::GetText(1976), QTV_UITextTable::GetText(1977), &retainShape, 0.0f, 1.0f);
  AddChoiceParameter(QTV_UITextTable::GetText(249), "", &QTV_Deformer_Unwarper_Base::UnwarpTypeCallback, false);
}
