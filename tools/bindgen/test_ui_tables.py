"""The component library's binding packages (bindings/ui_*.json) give the table rows the UI toolkit relies on."""

from __future__ import annotations

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cpp_table import result_kind  # noqa: E402
from members import Names, functions_of  # noqa: E402
from model import read_all  # noqa: E402

DESCRIPTIONS = Path(__file__).resolve().parents[2] / "bindings"

PACKAGES = ("ui.theme.internal", "ui.desktop.kit.internal", "ui.desktop.internal", "ui.desktop.native")
LIBRARY = ("dev.vesklanguage.ui.component.", "dev.vesklanguage.ui.desktop.", "dev.vesklanguage.theme.")

# The component library's entries, by number: owner, member, kind, number, result kind, ownership. Every one is
# declared.
LIBRARY_ROWS = """
    dev.vesklanguage.ui.component.InputAdapter numberValue static_method 0 RESOURCE OWNED
    dev.vesklanguage.ui.component.Tabs <init> constructor 1 OPAQUE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter calendarValue static_method 2 RESOURCE OWNED
    dev.vesklanguage.ui.component.Alert setClosable instance_method 3 void OWNED
    dev.vesklanguage.ui.component.BorderBeam setAnimated instance_method 4 void OWNED
    dev.vesklanguage.ui.component.Button setLoading instance_method 5 void OWNED
    dev.vesklanguage.ui.component.Carousel setAutoPlay instance_method 6 void OWNED
    dev.vesklanguage.ui.component.Image setPreviewable instance_method 7 void OWNED
    dev.vesklanguage.ui.component.Spin setSpinning instance_method 8 void OWNED
    dev.vesklanguage.ui.component.Tag setClosable instance_method 9 void OWNED
    dev.vesklanguage.ui.component.Tree setCheckable instance_method 10 void OWNED
    dev.vesklanguage.ui.component.Typography setCopyable instance_method 11 void OWNED
    dev.vesklanguage.ui.component.Typography setEditable instance_method 12 void OWNED
    dev.vesklanguage.ui.component.Descriptions <init> constructor 14 OPAQUE OWNED
    dev.vesklanguage.ui.component.NoticeHost update instance_method 15 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter collapseExpanded static_method 16 RESOURCE OWNED
    dev.vesklanguage.ui.component.Calendar <init> constructor 17 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter splitter static_method 18 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter calendarMonth static_method 19 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter buttonAction static_method 20 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter tabs static_method 21 void OWNED
    dev.vesklanguage.ui.component.Icon <init> constructor 22 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter anchorSelection static_method 23 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter createSteps static_method 24 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter uploadTaskHandler static_method 25 void OWNED
    dev.vesklanguage.ui.component.InputAdapter cascaderOptions static_method 26 void OWNED
    dev.vesklanguage.ui.component.Table <init> constructor 27 RESOURCE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter avatarSource static_method 28 void OWNED
    dev.vesklanguage.ui.component.Button <init> constructor 29 RESOURCE OWNED
    dev.vesklanguage.ui.component.InputAdapter radioValue static_method 30 RESOURCE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter selected static_method 31 RESOURCE OWNED
    dev.vesklanguage.ui.component.ColorPicker <init> constructor 32 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter$Progress report instance_method 33 void OWNED
    dev.vesklanguage.ui.component.Listy setRowHeight instance_method 34 void OWNED
    dev.vesklanguage.ui.component.Progress setFraction instance_method 35 void OWNED
    dev.vesklanguage.ui.component.InputAdapter multipleValue static_method 39 RESOURCE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter statistic static_method 40 RESOURCE OWNED
    dev.vesklanguage.ui.component.Upload <init> constructor 41 RESOURCE OWNED
    dev.vesklanguage.ui.component.TableSortLink columns instance_method 42 void OWNED
    dev.vesklanguage.ui.component.TreeCheckLink update instance_method 43 void OWNED
    dev.vesklanguage.ui.component.TableSortLink <init> constructor 44 RESOURCE OWNED
    dev.vesklanguage.ui.component.Typography setOnEditCommit instance_method 45 void OWNED
    dev.vesklanguage.ui.component.Breadcrumb <init> constructor 46 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter dropdownContent static_method 47 void OWNED
    dev.vesklanguage.ui.component.Input <init> constructor 48 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter autoCompleteValue static_method 49 RESOURCE OWNED
    dev.vesklanguage.ui.component.Cascader$Item <init> constructor 50 OPAQUE OWNED
    dev.vesklanguage.ui.component.TreeCheckLink <init> constructor 51 RESOURCE OWNED
    dev.vesklanguage.ui.component.ConfigProvider setConfig instance_method 52 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter tagOnClose static_method 53 void OWNED
    dev.vesklanguage.ui.component.InputAdapter treeSelectValue static_method 54 RESOURCE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter carouselSlides static_method 55 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter breadcrumb static_method 56 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter menuGroup static_method 57 void OWNED
    dev.vesklanguage.ui.component.InputAdapter treeSelect static_method 58 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter rateValue static_method 59 RESOURCE OWNED
    dev.vesklanguage.ui.component.Select$Searchable getSelect instance_method 60 OPAQUE BORROWED
    dev.vesklanguage.ui.component.Badge setCount instance_method 61 void OWNED
    dev.vesklanguage.ui.component.Carousel setIndex instance_method 62 void OWNED
    dev.vesklanguage.ui.component.InputNumber setScale instance_method 63 void OWNED
    dev.vesklanguage.ui.component.Pagination setPageSize instance_method 64 void OWNED
    dev.vesklanguage.ui.component.Pagination setTotalItems instance_method 65 void OWNED
    dev.vesklanguage.ui.component.QRCode setSize instance_method 66 void OWNED
    dev.vesklanguage.ui.component.Skeleton setLines instance_method 67 void OWNED
    dev.vesklanguage.ui.component.TimePicker setMinuteStep instance_method 68 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter statisticValue static_method 70 void OWNED
    dev.vesklanguage.ui.component.Alert setTitle instance_method 71 void OWNED
    dev.vesklanguage.ui.component.Avatar setText instance_method 72 void OWNED
    dev.vesklanguage.ui.component.Card setTitle instance_method 73 void OWNED
    dev.vesklanguage.ui.component.ConfigProvider publishTheme instance_method 74 void OWNED
    dev.vesklanguage.ui.component.ConfigProvider setStylesheet instance_method 75 void OWNED
    dev.vesklanguage.ui.component.Empty setDescription instance_method 76 void OWNED
    dev.vesklanguage.ui.component.Image setSource instance_method 77 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$DropdownHost title instance_method 78 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$FloatButtonHost title instance_method 79 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter setSide instance_method 80 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter setText instance_method 81 void OWNED
    dev.vesklanguage.ui.component.QRCode setText instance_method 82 void OWNED
    dev.vesklanguage.ui.component.Result setDescription instance_method 83 void OWNED
    dev.vesklanguage.ui.component.Result setTitle instance_method 84 void OWNED
    dev.vesklanguage.ui.component.Tag setText instance_method 85 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter rows static_method 92 void OWNED
    dev.vesklanguage.ui.component.App <init> constructor 93 RESOURCE OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter alert static_method 94 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter switchValue static_method 95 RESOURCE OWNED
    dev.vesklanguage.ui.component.TableColumnSpec <init> constructor 96 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter select static_method 97 OPAQUE OWNED
    dev.vesklanguage.ui.component.KitEnvironment apply static_method 98 void OWNED
    dev.vesklanguage.ui.component.NoticeHost message static_method 99 RESOURCE OWNED
    dev.vesklanguage.ui.component.NoticeHost notification static_method 100 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter clearMenu static_method 101 void OWNED
    dev.vesklanguage.ui.component.InputAdapter selectValue static_method 103 RESOURCE OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter watermarkText static_method 104 void OWNED
    dev.vesklanguage.ui.component.DatePicker$DateRange end instance_method 105 OPAQUE OWNED
    dev.vesklanguage.ui.component.DatePicker$DateRange start instance_method 106 OPAQUE OWNED
    dev.vesklanguage.ui.component.Util style static_method 107 void OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter result static_method 108 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter treeOptions static_method 109 void OWNED
    dev.vesklanguage.ui.component.Tag <init> constructor 110 OPAQUE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter badgeContent static_method 111 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter drawer static_method 114 RESOURCE OWNED
    dev.vesklanguage.ui.component.OverlayAdapter modal static_method 115 RESOURCE OWNED
    dev.vesklanguage.ui.component.OverlayAdapter popconfirm static_method 116 RESOURCE OWNED
    dev.vesklanguage.ui.component.OverlayAdapter tooltip static_method 117 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$DropdownHost node instance_method 118 OPAQUE BORROWED
    dev.vesklanguage.ui.component.DisplayAdapter descriptions static_method 119 void OWNED
    dev.vesklanguage.ui.component.Upload addFile instance_method 120 OPAQUE OWNED
    dev.vesklanguage.ui.component.List <init> constructor 121 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter tabsSelection static_method 122 RESOURCE OWNED
    dev.vesklanguage.ui.component.TimePicker getMinuteStep instance_method 123 int OWNED
    dev.vesklanguage.ui.component.InputAdapter selectMultiple static_method 124 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter sliderRangeValue static_method 125 RESOURCE OWNED
    dev.vesklanguage.ui.component.Carousel <init> constructor 126 RESOURCE OWNED
    dev.vesklanguage.ui.component.InputAdapter selectSearchable static_method 127 OPAQUE OWNED
    dev.vesklanguage.ui.component.ConfigProvider getEffectiveConfig instance_method 128 OPAQUE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter timeline static_method 129 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter segmentedValue static_method 130 RESOURCE OWNED
    dev.vesklanguage.ui.component.ValueLink text static_method 131 RESOURCE OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter actions static_method 132 void OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter watermark static_method 133 OPAQUE OWNED
    dev.vesklanguage.ui.component.Image <init> constructor 134 OPAQUE OWNED
    dev.vesklanguage.ui.component.Input password static_method 135 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter transferOptions static_method 136 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter items static_method 137 void OWNED
    dev.vesklanguage.ui.component.InputAdapter multipleOptions static_method 138 void OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter borderBeam static_method 139 RESOURCE OWNED
    dev.vesklanguage.ui.component.InputAdapter transferValue static_method 140 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter steps static_method 141 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter treeSelected static_method 142 RESOURCE OWNED
    dev.vesklanguage.ui.component.Listy <init> constructor 143 RESOURCE OWNED
    dev.vesklanguage.ui.component.QRCode <init> constructor 144 OPAQUE OWNED
    dev.vesklanguage.ui.component.Avatar <init> constructor 145 OPAQUE OWNED
    dev.vesklanguage.ui.component.ComponentConfig <init> constructor 146 OPAQUE OWNED
    dev.vesklanguage.ui.component.OverlayAdapter setOpen instance_method 147 void OWNED
    dev.vesklanguage.ui.component.DatePicker$Range <init> constructor 148 OPAQUE OWNED
    dev.vesklanguage.ui.component.AutoComplete setSuggestions instance_method 149 void OWNED
    dev.vesklanguage.ui.component.Mentions setSuggestions instance_method 150 void OWNED
    dev.vesklanguage.ui.component.SelectionLink update instance_method 151 void OWNED
    dev.vesklanguage.ui.component.TreeSelectionLink update instance_method 152 void OWNED
    dev.vesklanguage.ui.component.ValueLink update instance_method 153 void OWNED
    dev.vesklanguage.ui.component.Rate <init> constructor 154 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter checkboxValue static_method 155 RESOURCE OWNED
    dev.vesklanguage.ui.component.InputAdapter dateRangeValue static_method 156 RESOURCE OWNED
    dev.vesklanguage.ui.component.Listy rowNodes instance_method 157 void OWNED
    dev.vesklanguage.ui.component.Table cellNodes instance_method 158 void OWNED
    dev.vesklanguage.ui.component.Progress setWork instance_method 159 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter popover static_method 160 RESOURCE OWNED
    dev.vesklanguage.ui.component.OverlayAdapter tour static_method 161 RESOURCE OWNED
    dev.vesklanguage.ui.component.ConfigProvider <init> constructor 162 RESOURCE OWNED
    dev.vesklanguage.ui.component.TableSortState descending instance_method 163 boolean OWNED
    dev.vesklanguage.ui.component.Tree <init> constructor 165 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$FloatButtonHost action instance_method 166 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter setConfirmed instance_method 167 void OWNED
    dev.vesklanguage.ui.component.Typography <init> constructor 168 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter paginationSelection static_method 169 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter stepsSelection static_method 170 RESOURCE OWNED
    dev.vesklanguage.ui.component.InputAdapter sliderRangeBounds static_method 172 void OWNED
    dev.vesklanguage.ui.component.InputAdapter searchableOptions static_method 173 void OWNED
    dev.vesklanguage.ui.component.Radio <init> constructor 174 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter colorHexValue static_method 175 RESOURCE OWNED
    dev.vesklanguage.ui.component.TimePicker <init> constructor 176 OPAQUE OWNED
    dev.vesklanguage.ui.component.Pagination <init> constructor 177 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter sliderValue static_method 178 RESOURCE OWNED
    dev.vesklanguage.ui.component.Mentions <init> constructor 179 OPAQUE OWNED
    dev.vesklanguage.ui.component.Divider <init> constructor 180 OPAQUE OWNED
    dev.vesklanguage.ui.component.Progress <init> constructor 181 OPAQUE OWNED
    dev.vesklanguage.ui.component.Switch <init> constructor 182 RESOURCE OWNED
    dev.vesklanguage.ui.component.Slider$Range <init> constructor 183 OPAQUE OWNED
    dev.vesklanguage.ui.component.Listy rows instance_method 184 void OWNED
    dev.vesklanguage.ui.component.Table cellSlots instance_method 185 void OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter$AffixHost content instance_method 186 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter setContent instance_method 187 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter dropdown static_method 188 RESOURCE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter treeChildren static_method 189 void OWNED
    dev.vesklanguage.ui.component.Cascader <init> constructor 190 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter anchorHost static_method 191 RESOURCE OWNED
    dev.vesklanguage.ui.component.Timeline <init> constructor 192 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter dateValue static_method 193 RESOURCE OWNED
    dev.vesklanguage.ui.component.DatePicker <init> constructor 194 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$FloatButtonHost node instance_method 195 OPAQUE BORROWED
    dev.vesklanguage.ui.component.DisplayAdapter collapseContent static_method 196 void OWNED
    dev.vesklanguage.ui.component.DisplayAdapter badge static_method 197 OPAQUE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter cardSlots static_method 198 void OWNED
    dev.vesklanguage.ui.component.InputNumber <init> constructor 199 OPAQUE OWNED
    dev.vesklanguage.ui.component.TableSortLink update instance_method 200 void OWNED
    dev.vesklanguage.ui.component.TableCellSlot row instance_method 201 variable OWNED
    dev.vesklanguage.ui.component.App close instance_method 202 void OWNED
    dev.vesklanguage.ui.component.BorderBeam close instance_method 203 void OWNED
    dev.vesklanguage.ui.component.Button close instance_method 204 void OWNED
    dev.vesklanguage.ui.component.Calendar close instance_method 205 void OWNED
    dev.vesklanguage.ui.component.Carousel close instance_method 206 void OWNED
    dev.vesklanguage.ui.component.Collapse close instance_method 207 void OWNED
    dev.vesklanguage.ui.component.ConfigProvider clearTheme instance_method 208 void OWNED
    dev.vesklanguage.ui.component.ConfigProvider close instance_method 209 void OWNED
    dev.vesklanguage.ui.component.Dropdown close instance_method 210 void OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter$AffixHost close instance_method 211 void OWNED
    dev.vesklanguage.ui.component.Listy close instance_method 212 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$AnchorHost close instance_method 213 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$DropdownHost close instance_method 214 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$FloatButtonHost close instance_method 215 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$IndexLink close instance_method 216 void OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$IndexLink unbind instance_method 217 void OWNED
    dev.vesklanguage.ui.component.NoticeHost close instance_method 218 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter close instance_method 219 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter unbindOpen instance_method 220 void OWNED
    dev.vesklanguage.ui.component.SelectionLink close instance_method 221 void OWNED
    dev.vesklanguage.ui.component.SelectionLink unbind instance_method 222 void OWNED
    dev.vesklanguage.ui.component.Statistic close instance_method 223 void OWNED
    dev.vesklanguage.ui.component.Switch close instance_method 224 void OWNED
    dev.vesklanguage.ui.component.Table close instance_method 225 void OWNED
    dev.vesklanguage.ui.component.TableSortLink close instance_method 226 void OWNED
    dev.vesklanguage.ui.component.TableSortLink unbind instance_method 227 void OWNED
    dev.vesklanguage.ui.component.TreeCheckLink close instance_method 228 void OWNED
    dev.vesklanguage.ui.component.TreeCheckLink unbind instance_method 229 void OWNED
    dev.vesklanguage.ui.component.TreeSelectionLink close instance_method 230 void OWNED
    dev.vesklanguage.ui.component.TreeSelectionLink unbind instance_method 231 void OWNED
    dev.vesklanguage.ui.component.Upload close instance_method 232 void OWNED
    dev.vesklanguage.ui.component.ValueLink close instance_method 233 void OWNED
    dev.vesklanguage.ui.component.ValueLink unbind instance_method 234 void OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter spin static_method 235 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter cascaderPath static_method 236 RESOURCE OWNED
    dev.vesklanguage.ui.component.AutoComplete <init> constructor 237 OPAQUE OWNED
    dev.vesklanguage.ui.component.Checkbox <init> constructor 238 OPAQUE OWNED
    dev.vesklanguage.ui.component.Menu <init> constructor 239 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter floatButtonContent static_method 240 void OWNED
    dev.vesklanguage.ui.component.Slider <init> constructor 241 OPAQUE OWNED
    dev.vesklanguage.ui.component.TableSortState <init> constructor 242 OPAQUE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter collapse static_method 243 RESOURCE OWNED
    dev.vesklanguage.ui.component.InputAdapter timeValue static_method 244 RESOURCE OWNED
    dev.vesklanguage.ui.component.FeedbackAdapter affix static_method 245 RESOURCE OWNED
    dev.vesklanguage.ui.component.Skeleton <init> constructor 246 OPAQUE OWNED
    dev.vesklanguage.ui.component.Empty <init> constructor 247 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter$IndexLink update instance_method 248 void OWNED
    dev.vesklanguage.ui.component.InputAdapter selectOptions static_method 249 void OWNED
    dev.vesklanguage.ui.component.Util emptyItems static_method 250 OPAQUE OWNED
    dev.vesklanguage.ui.component.InputAdapter mentionsValue static_method 251 RESOURCE OWNED
    dev.vesklanguage.ui.component.Transfer <init> constructor 252 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter anchor static_method 253 void OWNED
    dev.vesklanguage.ui.component.OverlayAdapter setTourSteps instance_method 254 void OWNED
    dev.vesklanguage.ui.component.ComponentConfig locale instance_method 255 OPAQUE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter splitter static_method 256 OPAQUE OWNED
    dev.vesklanguage.ui.component.Segmented <init> constructor 257 OPAQUE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter card static_method 258 OPAQUE OWNED
    dev.vesklanguage.ui.component.TableCellSlot columnId instance_method 259 text OWNED
    dev.vesklanguage.ui.component.TableSortState columnId instance_method 260 text OWNED
    dev.vesklanguage.ui.component.DisplayAdapter segmentedItems static_method 263 void OWNED
    dev.vesklanguage.ui.component.DatePicker$DateRange <init> constructor 264 OPAQUE OWNED
    dev.vesklanguage.ui.component.DisplayAdapter tableSelected static_method 265 RESOURCE OWNED
    dev.vesklanguage.ui.component.NavigationLayoutAdapter floatButton static_method 266 RESOURCE OWNED
    dev.vesklanguage.ui.component.Alert setContent instance_method 267 void OWNED
    dev.vesklanguage.ui.component.BorderBeam setContent instance_method 268 void OWNED
    dev.vesklanguage.ui.component.Card setHeader instance_method 269 void OWNED
    dev.vesklanguage.ui.component.ConfigProvider setContent instance_method 270 void OWNED
    dev.vesklanguage.ui.component.NoticeHost content instance_method 271 void OWNED
    dev.vesklanguage.ui.component.Spin setContent instance_method 272 void OWNED
    dev.vesklanguage.ui.component.Watermark setContent instance_method 273 void OWNED
    dev.vesklanguage.ui.component.KitEnvironment clear static_method 274 void OWNED
    dev.vesklanguage.ui.component.Util closeNode static_method 275 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane flexItem instance_method 278 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane configureGrid instance_method 289 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane configureStack instance_method 291 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane dockItem instance_method 313 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane breakpoint instance_method 322 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane configureHeight instance_method 324 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane configureWidth instance_method 325 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane configureFlex instance_method 326 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane <init> constructor 333 OPAQUE OWNED
    dev.vesklanguage.ui.desktop.LayoutPane gridItem instance_method 334 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane clearBreakpoints instance_method 336 void OWNED
    dev.vesklanguage.ui.desktop.LayoutPane configureMasonry instance_method 347 void OWNED
    dev.vesklanguage.theme.ColorMath opacity static_method 384 int OWNED
    dev.vesklanguage.theme.ColorMath mix static_method 385 int OWNED
    dev.vesklanguage.theme.ColorMath contrast static_method 386 double OWNED
    dev.vesklanguage.theme.ColorMath alpha static_method 387 double OWNED
    dev.vesklanguage.theme.ColorMath tone static_method 388 int OWNED
    dev.vesklanguage.theme.ColorMath format static_method 389 text OWNED
    dev.vesklanguage.theme.ColorMath parse static_method 390 int OWNED
"""

# The owners of the adapters, links, configuration, layout pane and colour functions; the other owners are the
# widget classes.
SUPPORT_OWNERS = {"dev.vesklanguage.ui.component." + name for name in (
    "InputAdapter", "DisplayAdapter", "NavigationLayoutAdapter", "FeedbackAdapter", "FeedbackAdapter$AffixHost",
    "NavigationLayoutAdapter$AnchorHost", "NavigationLayoutAdapter$DropdownHost",
    "NavigationLayoutAdapter$FloatButtonHost", "InputAdapter$Progress", "NoticeHost", "OverlayAdapter",
    "SelectionLink", "ValueLink", "TableSortLink", "TreeCheckLink", "TreeSelectionLink",
    "NavigationLayoutAdapter$IndexLink", "ConfigProvider", "ComponentConfig", "KitEnvironment", "Util",
    "TableSortState", "TableCellSlot", "TableColumnSpec")} | {"dev.vesklanguage.ui.desktop.LayoutPane",
                                                               "dev.vesklanguage.theme.ColorMath"}

# Entries beyond the component library's own: a toolkit member its text controls inherit, the press a program
# makes on a button, the host list members that fill the options and rows the kit hands over, and a pane's
# children.
OTHER_ROWS = """
    javafx.scene.layout.Pane getChildren instance_method 323 OPAQUE OWNED
    javafx.scene.control.TextInputControl setText instance_method 90 void OWNED
    dev.vesklanguage.ui.component.Button fire instance_method 391 void OWNED
    java.util.List size instance_method 392 int OWNED
    java.util.List get instance_method 393 variable OWNED
    java.util.List add instance_method 394 boolean OWNED
    java.util.ArrayList <init> constructor 395 OPAQUE OWNED
"""

# The host descriptors the adapters are keyed by, where they matter to a caller.
DESCRIPTORS = {
    ("dev.vesklanguage.ui.desktop.LayoutPane", "configureFlex"):
        "(ZDLdev/vesklanguage/ui/desktop/MainAlignment;Ldev/vesklanguage/ui/desktop/CrossAlignment;Z)V",
    ("dev.vesklanguage.ui.desktop.LayoutPane", "dockItem"): "(Ljavafx/scene/Node;Ldev/vesklanguage/ui/desktop/DockArea;)V",
    ("dev.vesklanguage.theme.ColorMath", "parse"): "(Ljava/lang/String;)I",
    ("dev.vesklanguage.ui.component.ValueLink", "update"): "(Ljava/lang/Object;Ljava/util/function/Consumer;)V",
    ("dev.vesklanguage.ui.component.TableCellSlot", "row"): "()Ljava/lang/Object;",
    ("dev.vesklanguage.ui.component.Input", "password"): "()Ljavafx/scene/control/PasswordField;",
    ("dev.vesklanguage.ui.component.Typography", "setOnEditCommit"): "(Ljavafx/event/EventHandler;)V",
    ("dev.vesklanguage.ui.component.TableColumnSpec", "<init>"):
        "(Ljava/lang/String;Ljava/lang/String;Ljava/util/function/Function;Ljava/util/Comparator;Z)V",
}

# The entries of the component library declared but not linked yet, by number: a call fails with the runtime's
# unknown-call failure. The number value waits for a host `BigDecimal` both bindings share; an upload's files and
# tasks for host `File` and `CompletableFuture` classes.
DECLARED_ONLY = {
    0,  # InputAdapter.numberValue
    25,  # InputAdapter.uploadTaskHandler
    33,  # InputAdapter$Progress.report
    120,  # Upload.addFile
}


class UiTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.registry = read_all(sorted(DESCRIPTIONS.glob("*.json")))

    def functions(self, package: str):
        module = next(m for m in self.registry.modules if m.package == package)
        for bound in module.types:
            for function in functions_of(bound, Names(self.registry, bound.vesk_package, module)):
                yield module, bound, function

    def numbered_rows(self) -> dict[int, str]:
        rows = {}
        for package in PACKAGES:
            for module, bound, function in self.functions(package):
                number = function.member.number
                if number is None:
                    continue
                self.assertNotIn(number, rows, "one entry a number")
                rows[number] = " ".join([function.owner, function.host_name, function.kind, str(number),
                                         result_kind(bound, function, self.registry, module),
                                         "BORROWED" if function.member.signature.borrowed else "OWNED"])
        return rows

    def test_rows_match_the_table(self) -> None:
        expected = {int(line.split()[3]): line.strip() for block in (LIBRARY_ROWS, OTHER_ROWS)
                    for line in block.strip().splitlines()}
        found = self.numbered_rows()
        for number in sorted(expected.keys() | found.keys()):
            with self.subTest(number):
                self.assertEqual(found.get(number), expected.get(number))

    def test_the_table_counts(self) -> None:
        rows = [line.split() for line in LIBRARY_ROWS.strip().splitlines()]
        self.assertEqual(len(rows), 277)
        self.assertEqual(len({row[3] for row in rows}), 277)
        support = [row for row in rows if row[0] in SUPPORT_OWNERS]
        widgets = [row for row in rows if row[0] not in SUPPORT_OWNERS]
        self.assertEqual(len(support), 173)
        self.assertEqual(len(widgets), 104)
        def borrowed(part: list[list[str]]) -> list[str]:
            return sorted(row[0] + "." + row[1] for row in part if row[5] == "BORROWED")

        self.assertEqual(borrowed(support), ["dev.vesklanguage.ui.component.NavigationLayoutAdapter$DropdownHost.node",
                                             "dev.vesklanguage.ui.component.NavigationLayoutAdapter$FloatButtonHost.node"])
        self.assertEqual(borrowed(widgets), ["dev.vesklanguage.ui.component.Select$Searchable.getSelect"])
        self.assertTrue(all(row[0].startswith(LIBRARY) for row in rows))

    def test_every_library_entry_but_the_waiting_ones_is_linked(self) -> None:
        declared = {function.member.number for package in PACKAGES for _, _, function in self.functions(package)
                    if function.member.number is not None and function.member.cpp is None}
        self.assertEqual(declared, DECLARED_ONLY)

    def test_descriptors(self) -> None:
        found = {(f.owner, f.host_name): f.descriptor for package in PACKAGES for _, _, f in self.functions(package)}
        for key, descriptor in DESCRIPTORS.items():
            with self.subTest(key):
                self.assertEqual(found[key], descriptor)

    def test_each_package_keys_its_own_digest(self) -> None:
        digests = {package: {f.call_id.split(":")[1] for _, _, f in self.functions(package)} for package in PACKAGES}
        self.assertTrue(all(len(d) == 1 for d in digests.values()))
        self.assertEqual(len(set().union(*digests.values())), len(PACKAGES))


if __name__ == "__main__":
    unittest.main()
