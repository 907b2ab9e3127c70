#!/usr/bin/env python3
"""Writes the SVG sources of the library's payment-method tiles and status
icons (art/svg/) and renders them into resources/images at the sizes the
screens use. The tiles are plain wordmarks in each method's colour, drawn for
this project. Run from the repository root: python3 art/make_art.py RENDERER
where RENDERER is art/render.cpp built against Qt Svg."""
import os
import subprocess
import sys
from xml.sax.saxutils import escape

LATIN = "DejaVu Sans"
CJK = "Noto Sans CJK JP"

# file name, lines of the wordmark, tile colour, text colour, accent colour
TILES = [
    ("visa", ["VISA"], "#1A1F71", "#FFFFFF", "#F7B600"),
    ("mastercard", ["Mastercard"], "#231F20", "#FFFFFF", "#F79E1B"),
    ("jcb", ["JCB"], "#0B4EA2", "#FFFFFF", "#2BA84A"),
    ("amex", ["AMEX"], "#2E77BC", "#FFFFFF", None),
    ("diners", ["Diners", "Club"], "#0A4595", "#FFFFFF", None),
    ("discover", ["DISCOVER"], "#FFFFFF", "#231F20", "#F47216"),
    ("unionpay", ["UnionPay"], "#C8102E", "#FFFFFF", "#00508F"),
    ("unionpayqr", ["UnionPay", "QR"], "#C8102E", "#FFFFFF", "#00508F"),
    ("shinhan", ["Shinhan"], "#0046FF", "#FFFFFF", None),
    ("alipay", ["Alipay"], "#1677FF", "#FFFFFF", None),
    ("alipayconnect", ["Alipay", "Connect"], "#1677FF", "#FFFFFF", None),
    ("wechat", ["WeChat", "Pay"], "#07C160", "#FFFFFF", None),
    ("linepay", ["LINE", "Pay"], "#06C755", "#FFFFFF", None),
    ("paypay", ["PayPay"], "#FF0033", "#FFFFFF", None),
    ("merpay", ["merpay"], "#FF333F", "#FFFFFF", None),
    ("rakutenpay", ["Rakuten", "Pay"], "#BF0000", "#FFFFFF", None),
    ("dbarai", ["d払い"], "#CC0033", "#FFFFFF", None),
    ("aupay", ["au PAY"], "#EB5505", "#FFFFFF", None),
    ("jcoin", ["J-Coin", "Pay"], "#004EA2", "#FFFFFF", None),
    ("smartcode", ["Smart", "Code"], "#00A0E9", "#FFFFFF", None),
    ("ana", ["ANA", "Mileage"], "#13448F", "#FFFFFF", "#7FA7E0"),
    ("united", ["United", "MileagePlus"], "#002244", "#FFFFFF", "#6CACE4"),
    ("etcmile", ["Airline", "Miles"], "#3D4A5C", "#FFFFFF", "#A9B6C8"),
]

W, H = 96, 60


def text_width(text, size):
    # A bold sans face is about 0.66 em a Latin character and 1 em a Japanese one.
    return sum(size * (1.0 if ord(c) > 0x2FFF else 0.66) for c in text)


def tile_svg(lines, fill, ink, accent):
    room = W - 16
    size = 22 if len(lines) == 1 else 16
    for line in lines:
        while text_width(line, size) > room and size > 9:
            size -= 1
    step = size * 1.08
    first = (H - step * len(lines)) / 2 + size * 0.8 - (3 if accent else 0)
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">',
        f'<rect x="0.5" y="0.5" width="{W - 1}" height="{H - 1}" rx="8" fill="{fill}"'
        + (' stroke="#D5DAE3"' if fill.upper() == "#FFFFFF" else "") + "/>",
    ]
    if accent:
        parts.append(f'<rect x="14" y="{H - 12}" width="{W - 28}" height="3" rx="1.5" fill="{accent}"/>')
    for i, line in enumerate(lines):
        face = CJK if any(ord(c) > 0x2FFF for c in line) else LATIN
        parts.append(
            f'<text x="{W / 2}" y="{first + i * step:.1f}" font-family="{face}" font-weight="bold" '
            f'font-size="{size}" fill="{ink}" text-anchor="middle">{escape(line)}</text>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


BLUE = "#1F5EFF"

ICONS = {
    # The PIN pad's field: three dots in a white field on the brand circle.
    "icon_pin": f'''<svg xmlns="http://www.w3.org/2000/svg" width="88" height="88" viewBox="0 0 88 88">
<circle cx="44" cy="44" r="44" fill="{BLUE}"/>
<rect x="18" y="31" width="52" height="26" rx="8" fill="#FFFFFF"/>
<circle cx="32" cy="44" r="4.5" fill="{BLUE}"/><circle cx="44" cy="44" r="4.5" fill="{BLUE}"/>
<circle cx="56" cy="44" r="4.5" fill="{BLUE}"/>
</svg>
''',
    # A card's chip: a gold plate with its contact lines.
    "icon_ic": f'''<svg xmlns="http://www.w3.org/2000/svg" width="88" height="88" viewBox="0 0 88 88">
<circle cx="44" cy="44" r="44" fill="{BLUE}"/>
<rect x="24" y="28" width="40" height="32" rx="6" fill="#F2C14E" stroke="#FFFFFF" stroke-width="2"/>
<g stroke="#8A6A16" stroke-width="2" fill="none" stroke-linecap="round">
<path d="M24 39 H36 M24 49 H36 M52 39 H64 M52 49 H64 M36 28 V60 M52 28 V60"/>
<rect x="36" y="36" width="16" height="16" rx="2"/></g>
</svg>
''',
    # A yen coin.
    "icon_yen": f'''<svg xmlns="http://www.w3.org/2000/svg" width="72" height="72" viewBox="0 0 72 72">
<circle cx="36" cy="36" r="36" fill="{BLUE}"/>
<circle cx="36" cy="36" r="25" fill="none" stroke="#FFFFFF" stroke-opacity="0.45" stroke-width="2"/>
<g stroke="#FFFFFF" stroke-width="4.5" stroke-linecap="round" stroke-linejoin="round" fill="none">
<path d="M26 22 L36 37 L46 22 M36 37 V51 M27 38 H45 M27 45 H45"/></g>
</svg>
''',
}


def render(renderer, svg, png, w, h):
    subprocess.run([renderer, svg, png, str(w), str(h)], check=True)


def main():
    renderer = sys.argv[1]
    os.makedirs("art/svg", exist_ok=True)
    for name, lines, fill, ink, accent in TILES:
        svg = f"art/svg/card_{name}.svg"
        with open(svg, "w") as f:
            f.write(tile_svg(lines, fill, ink, accent))
        render(renderer, svg, f"resources/images/card_{name}.png", W, H)
        render(renderer, svg, f"resources/images/card_{name}_ipad.png", W * 3 // 2, H * 3 // 2)
    for name, source in ICONS.items():
        svg = f"art/svg/{name}.svg"
        with open(svg, "w") as f:
            f.write(source)
        side = 72 if name == "icon_yen" else 88
        render(renderer, svg, f"resources/images/{name}.png", side, side)
        for scale in (2, 3):
            render(renderer, svg, f"resources/images/{name}@{scale}x.png", side * scale, side * scale)


if __name__ == "__main__":
    main()
