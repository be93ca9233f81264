#!/usr/bin/python3
"""Writes the window style sheets of the Options tab's style list into this folder.

Each style is a Qt style sheet built from a small palette. The text colour the program puts on its
grids and lists (see app/style_list.cpp) must stay readable on the style's `base` colour, so the
palette's base is chosen against it. Style sheets leave fonts and the text colours of the program's
grids and lists alone: the program sets those itself after a style is applied. Lists the program
does not colour (the table list's drop-down, the help window's contents, the file dialogs' file
lists and side bars) take the button colours,
which are readable on each other; scroll-bar handles keep a length that can be grabbed.

Run: /usr/bin/python3 Styles/make_styles.py   (the output is committed)
"""
import os

# name: (window, panel, text, button, button_text, accent, base, alt_base, radius, border)
STYLES = [
    ("Air.Style",                  "#dfe8f1", "#c9d6e3", "#1d2b3a", "#f4f8fc", "#1d2b3a", "#3d8bd9", "#2b3a4a", "#34465a", 6, "#9fb4c9"),
    ("Amakrits.Style",             "#2b2b2b", "#383838", "#e8e8e8", "#4a4a4a", "#f0f0f0", "#e0a030", "#1f1f1f", "#2a2a2a", 2, "#5a5a5a"),
    ("AquaGraphite.style",         "#c8ccd2", "#b2b8c0", "#1a1a1a", "#e4e8ee", "#1a1a1a", "#5b8fc7", "#3a3f46", "#454b53", 10, "#7d848d"),
    ("Blend.Style",                "#3a3046", "#4a3d5a", "#f2ecf8", "#5d4d70", "#ffffff", "#c07fe0", "#2a2233", "#352b40", 4, "#6e5c84"),
    ("Dark.style",                 "#202124", "#2d2e31", "#e8eaed", "#3c4043", "#e8eaed", "#8ab4f8", "#17181a", "#222326", 3, "#5f6368"),
    ("BlackLarge.style",           "#101010", "#1c1c1c", "#ffffff", "#2c2c2c", "#ffffff", "#4f9dff", "#f5f5f5", "#e6e6e6", 2, "#444444"),
    ("BlueLarge.style",            "#1c3f78", "#24508f", "#ffffff", "#2f63ad", "#ffffff", "#ffd24a", "#eef4ff", "#dce7fb", 4, "#5b86c9"),
    ("GreenLarge.style",           "#1f5a32", "#2a7040", "#ffffff", "#34874e", "#ffffff", "#ffe066", "#eefaf1", "#d9f1df", 4, "#5fa877"),
    ("GoldenGraphite.style",       "#2e2a24", "#3a352d", "#f3e4c0", "#4b4438", "#ffd27a", "#d4a017", "#1e1b17", "#29251f", 8, "#7a6a48"),
    ("Copper.Style",               "#b87333", "#c98a4b", "#1c0f05", "#e0a872", "#1c0f05", "#7a3b10", "#fff4ea", "#f7e3cf", 5, "#8a5020"),
    ("MaterialOxfordBlue.Style",   "#14213d", "#1d2f55", "#e5e9f2", "#2d4373", "#ffffff", "#fca311", "#ffffff", "#eef1f7", 2, "#3a538a"),
    ("Light.Style",                "#f5f5f5", "#ebebeb", "#202020", "#ffffff", "#202020", "#0078d7", "#ffffff", "#f3f3f3", 2, "#c8c8c8"),
    ("BeigeGreen.Style",           "#e9e2cf", "#d8cfb5", "#2c3a1e", "#c5d6a4", "#1f2a14", "#6b8e23", "#fbf8ef", "#f1ecdc", 6, "#a99f80"),
    ("GrayGraphite.Style",         "#8a8d91", "#9ea1a5", "#101214", "#c3c6ca", "#101214", "#33475b", "#eceef0", "#dfe2e5", 8, "#6a6d71"),
    ("Win10ModernGreen.Style",     "#f0f0f0", "#e3eee3", "#1b1b1b", "#ffffff", "#1b1b1b", "#10893e", "#ffffff", "#f0f7f0", 0, "#10893e"),
    ("RubyGraphite.style",         "#3b2b2e", "#4a3438", "#f5e6e8", "#5e3f45", "#ffffff", "#e0115f", "#f9f1f2", "#efe1e3", 8, "#8a4a56"),
    ("MaterialOxfordBlueSE.Style", "#0f1a33", "#18274a", "#dfe6f5", "#243a6b", "#ffffff", "#8a2be2", "#f6f2fd", "#ebe3fa", 2, "#32508f"),
    ("CoralCrystal.Style",         "#ffb8a6", "#ff9f8a", "#3a1209", "#ffd3c7", "#3a1209", "#e8552f", "#5a1f12", "#6b2818", 12, "#e07a62"),
    ("CoralDark.Style",            "#3a1f1a", "#4d2922", "#ffd9cf", "#6b382d", "#ffe8e1", "#ff7f50", "#fff3ef", "#ffe4db", 6, "#8a4a3d"),
    ("EmeraldCrystal.Style",       "#b5ead7", "#9adfc6", "#07301f", "#d4f5e9", "#07301f", "#1e9e6a", "#f4fffa", "#e1f8ee", 12, "#5fbf98"),
    ("EmeraldDark.Style",          "#0e2f23", "#144032", "#c9f2df", "#1d5844", "#e6fff4", "#2ecc8a", "#effcf6", "#dbf5e8", 6, "#2e7a5d"),
    ("Diamond.Style",              "#eef3f8", "#e1e9f2", "#16202b", "#ffffff", "#16202b", "#7fb3e6", "#ffffff", "#f2f7fc", 14, "#b9cde2"),
    ("Jet.Style",                  "#0b0b0d", "#17171a", "#d0d0d8", "#25252b", "#f0f0f5", "#00bcd4", "#141418", "#1d1d22", 0, "#33333b"),
    ("Radiant.Style",              "#fff7e0", "#ffeab3", "#3d2f00", "#ffd966", "#3d2f00", "#ff9800", "#ffffff", "#fff8e6", 10, "#e6b84d"),
    ("Sterling.Style",             "#d9dde1", "#c6cbd1", "#202428", "#eef0f2", "#202428", "#6f7a86", "#ffffff", "#f1f3f5", 4, "#a0a8b1"),
    ("Vapor.Style",                "#2a1b3d", "#3a2456", "#fde7ff", "#5a2e7a", "#ffffff", "#ff71ce", "#1a1130", "#24183f", 10, "#8e4bbd"),
    ("Transparent.Style",          "#55606b", "#66727e", "#f4f8fb", "#7a8793", "#ffffff", "#a8d8ff", "#3b434b", "#454e57", 12, "#8f9ba6"),
    ("Blue.Style",                 "#1e4e8c", "#2862ad", "#eaf2ff", "#3573c4", "#ffffff", "#9fd3ff", "#163a69", "#1c4578", 4, "#4f86cf"),
    ("Gray.Style",                 "#4a4a4a", "#5a5a5a", "#f0f0f0", "#6b6b6b", "#ffffff", "#bdbdbd", "#333333", "#3d3d3d", 4, "#7a7a7a"),
    ("Green.Style",                "#22613a", "#2b7747", "#eafff0", "#348c54", "#ffffff", "#a6f0c0", "#184a2b", "#1e5734", 4, "#4fa56e"),
    ("Purple.Style",               "#4b2a6b", "#5c3582", "#f6ecff", "#70419e", "#ffffff", "#e0b3ff", "#371f4f", "#42265e", 4, "#8a5bb8"),
    ("Modern.Style",               "#fafafa", "#f0f0f0", "#222222", "#ffffff", "#9400d3", "#9400d3", "#ffffff", "#f7f0fc", 18, "#d6c2e6"),
    ("Calypso.Style",              "#0f4c5c", "#136173", "#e6fbff", "#1a7a8f", "#ffffff", "#ffcc5c", "#0b3a46", "#0e4552", 8, "#2f8ea3"),
    ("PuertoRico.Style",           "#e8f4ea", "#d2ead6", "#1d2e12", "#b9ddb9", "#1d2e12", "#556b2f", "#ffffff", "#f2f8ec", 6, "#8fbf8f"),
    ("Stellar.Style",              "#0a0f24", "#131a3a", "#e8ecff", "#1f2a5a", "#ffffff", "#7aa2ff", "#0d1330", "#151c40", 6, "#2e3d7a"),
    ("WedgewoodLight.Style",       "#e4ecf5", "#cfdced", "#1b2a44", "#ffffff", "#1b2a44", "#4e7ab5", "#ffffff", "#eef3fa", 4, "#9db4d3"),
]

TEMPLATE = """/* {name}: window style of Tesselyn1. Made by make_styles.py. */
QMainWindow, QDialog, QWidget#TesselynWindow, QWidget#TblEntrFrm1 {{ background-color: {window}; }}
QLabel, QCheckBox, QRadioButton, QGroupBox {{ color: {text}; }}
QTabWidget::pane {{ background-color: {panel}; border: 1px solid {border}; }}
QTabBar::tab {{ background-color: {button}; color: {button_text}; border: 1px solid {border};
  padding: 4px 14px; border-radius: {radius}px; margin: 1px; }}
QTabBar::tab:selected {{ background-color: {accent}; color: {window}; }}
QToolBar, QFrame#Toolbar {{ background-color: {panel}; border-bottom: 1px solid {border}; }}
QStatusBar {{ background-color: {panel}; border-top: 1px solid {border}; }}
QPushButton, QToolButton {{ background-color: {button}; color: {button_text}; border: 1px solid {border};
  border-radius: {radius}px; padding: 3px 10px; }}
QToolButton {{ padding: 1px; }}
QPushButton:hover, QToolButton:hover {{ border-color: {accent}; }}
QPushButton:pressed, QToolButton:pressed {{ background-color: {accent}; }}
QPushButton:disabled, QToolButton:disabled {{ color: {border}; }}
QLineEdit, QSpinBox, QComboBox, QPlainTextEdit, QTextEdit {{ background-color: {button}; color: {button_text};
  border: 1px solid {border}; border-radius: {half_radius}px; padding: 2px 4px;
  selection-background-color: {accent}; }}
QLineEdit:focus, QSpinBox:focus, QComboBox:focus {{ border: 1px solid {accent}; }}
QCheckBox, QRadioButton, QLabel {{ background: transparent; }}
QCheckBox::indicator {{ width: 14px; height: 14px; border: 1px solid {border}; background-color: {button};
  border-radius: {half_radius}px; }}
QCheckBox::indicator:checked {{ background-color: {accent}; }}
QRadioButton::indicator {{ width: 12px; height: 12px; border: 1px solid {text}; background-color: {button};
  border-radius: 7px; }}
QRadioButton::indicator:checked {{ background-color: {accent}; }}
QTableView, QTreeView, QListView {{ background-color: {base}; alternate-background-color: {alt_base};
  gridline-color: {border}; border: 1px solid {border}; selection-background-color: {accent};
  selection-color: {accent_text}; }}
QHeaderView::section {{ background-color: {panel}; color: {text}; border: 1px solid {border}; padding: 2px; }}
QComboBox QAbstractItemView, QTextEdit QListView {{ background-color: {button}; color: {button_text};
  border: 1px solid {border}; selection-background-color: {accent}; selection-color: {accent_text}; }}
QFileDialog QTreeView, QFileDialog QListView {{ background-color: {button}; color: {button_text};
  alternate-background-color: {button}; selection-background-color: {accent}; selection-color: {accent_text}; }}
QScrollBar {{ background-color: {panel}; }}
QScrollBar:vertical {{ width: 16px; }}
QScrollBar:horizontal {{ height: 16px; }}
QScrollBar::handle {{ background-color: {button}; border: 1px solid {border}; border-radius: {half_radius}px; }}
QScrollBar::handle:vertical {{ min-height: 40px; }}
QScrollBar::handle:horizontal {{ min-width: 40px; }}
QGroupBox {{ border: 1px solid {border}; border-radius: {radius}px; margin-top: 8px; }}
"""


def luminance(colour):
    def channel(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for (name, window, panel, text, button, button_text, accent, base, alt_base, radius, border) in STYLES:
        css = TEMPLATE.format(name=name, window=window, panel=panel, text=text, button=button,
                              button_text=button_text, accent=accent, base=base, alt_base=alt_base,
                              radius=radius, half_radius=radius // 2, border=border,
                              accent_text="#000000" if luminance(accent) > 0.18 else "#ffffff")
        with open(os.path.join(here, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(css)
    print(len(STYLES), "styles written")


if __name__ == "__main__":
    main()
