// The station picker's toolkit-free core in one include: switches, map data files and document, map
// model, projection, drawing through `Canvas`, hit tests, services, view arithmetic, zoom history,
// cursor label geometry, help, window texts, station choice and station file.
// Positions at every interface are integer map units (x east, y north, (0, 0) at 130 W 50 N) or
// degrees as 4-byte floats; failures the user must see go through `MessageBoxService`.
//
// Names. The model classes carry the names of the map-model description, the view, the dialog and
// the application those of the picker's window description; where the two describe one thing
// under two names, the code uses the first column:
//
//   code                                  also described as
//   ------------------------------------  ------------------------------------------------------
//   CMapPoint::GetPosition / SetPosition  GetMapPoint / SetMapPoint
//   CMapPoint::m_mapX, m_mapY             map x, map y
//   CGeoPoint::m_lon, m_lat               longitude, latitude
//   CMapOutline (concrete outline)        CMapPolygon with m_kind
//   CMapOutline county-line style flag    m_kind (0 state outline part, 1 county ring)
//   CMapOutline::Draw                     DrawParts (per polygon)
//   CMapCounty::m_parts, parts()          county rings
//   CStateRecord::GetCode                 GetName of a state record, m_stateCode
//   CStateRecord::county_code()           m_countyCode, second code
//   CStateRecord::outline_parts()         m_outlines
//   CStateRecord::Draw                    DrawParts of a state record
//   CStateRecord::AnyOutlineVisible       IsInView
//   CStateRecord::GetCountyAt             HitTestState
//   CStateRecord::GetStationAt            HitTestStation
//   CSolvaireView::m_backBufferDrawing    back-buffer drawing flag
//   CSolvaireView::ReprojectAll           ReprojectMap
//   CSolvaireView::m_history (ZoomHistory)  m_pZoomFirst, m_pZoomLast, m_pZoomCurrent, entry count
//   CSolvaireView::OnRefresh              the Refresh Window command's repaint
//   CSolvaireView::CursorStatusAt         the label text steps of the view's mouse-move handler
//   CSolvaireView::SetPickedPoint         the pick and mark of the double-click handler
//   CMapToolBar::SelectState              SelectStateInToolBar (reached through ShowState)
//   CMapToolBar::SetZoomScaleText         the text that ShowZoomScale sets
//   CSolvaireApp::WinHelp, OnHelp         OnViewHelp (the toolbar's Help command)
//   CSolvaireDoc, CMapObject              (the same in both)
//   CStationEntry, DegMinSec              (the same in both)
//   CClimateStationDialog                 the dialog's model; its window comes with the widgets
//   DegMinSec::latDegrees ... lonSeconds  the six fields of a DegMinSec, in their order
//   POINT, RECT, Canvas                   the platform's POINT, RECT and device context
#pragma once

#include "solvaire/core/canvas.h"
#include "solvaire/core/command_line.h"
#include "solvaire/core/cursor_label.h"
#include "solvaire/core/geometry.h"
#include "solvaire/core/great_circle.h"
#include "solvaire/core/help_request.h"
#include "solvaire/core/map_county.h"
#include "solvaire/core/map_document.h"
#include "solvaire/core/map_files.h"
#include "solvaire/core/map_outline.h"
#include "solvaire/core/map_point.h"
#include "solvaire/core/map_station.h"
#include "solvaire/core/map_view.h"
#include "solvaire/core/services.h"
#include "solvaire/core/state_entries.h"
#include "solvaire/core/state_record.h"
#include "solvaire/core/station_dialog.h"
#include "solvaire/core/station_entry.h"
#include "solvaire/core/window_texts.h"
#include "solvaire/core/zoom_history.h"
