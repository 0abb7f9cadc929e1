#!/usr/bin/env python3
"""Draws the 16 x 16 images of the trees' image list and writes one XPM per image next to this file.
Run it again after changing a drawing; the XPM files are kept in the repository."""
import os

PALETTE = {
    '.': 'None',
    'k': '#202020',  # outline
    'g': '#2E8B3A',  # board green
    'G': '#5CC46A',  # light green
    'y': '#E8C040',  # gold / folder
    'Y': '#F6DE7A',  # light folder
    'o': '#B07818',  # folder edge
    'r': '#D02020',  # red
    'R': '#FF7070',  # light red
    'b': '#2060C0',  # blue
    'B': '#80B0F0',  # light blue
    'w': '#FFFFFF',
    's': '#909090',  # grey
    'S': '#C8C8C8',  # light grey
    'a': '#F08C00',  # amber
    'p': '#7040B0',  # purple
    'P': '#B898E8',  # light purple
}


def blank():
    return [['.'] * 16 for _ in range(16)]


def rect(img, x0, y0, x1, y1, fill, edge=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            border = x in (x0, x1) or y in (y0, y1)
            img[y][x] = edge if (edge and border) else fill


def put(img, points, c):
    for x, y in points:
        if 0 <= x < 16 and 0 <= y < 16:
            img[y][x] = c


def disc(img, cx, cy, r, fill, edge=None):
    for y in range(16):
        for x in range(16):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d <= r * r:
                img[y][x] = fill
                if edge and d > (r - 1) ** 2:
                    img[y][x] = edge


def nic(img, board='g', light='G', y=3):
    """A network card: board with chips, gold edge connector below, port on the right."""
    rect(img, 1, y, 13, y + 7, board, 'k')
    rect(img, 3, y + 2, 5, y + 4, 'k')
    rect(img, 7, y + 2, 9, y + 4, light)
    rect(img, 12, y + 1, 14, y + 4, 'S', 'k')  # the port
    for x in range(3, 12, 2):
        img[y + 8][x] = 'y'


def cross(img, x0, y0, size, c):
    for i in range(size):
        put(img, [(x0 + i, y0 + i), (x0 + size - 1 - i, y0 + i)], c)


def badge(img, c, edge):
    disc(img, 12, 12, 3.6, c, edge)


def draw_all():
    images = {}

    i = blank(); nic(i); badge(i, 'G', 'g'); put(i, [(10, 12), (11, 13), (12, 12), (13, 11), (14, 10)], 'w')
    images['adapter_connected'] = i

    i = blank(); nic(i, 's', 'S'); badge(i, 'r', 'r'); cross(i, 10, 10, 5, 'w')
    images['adapter_not_usable'] = i

    i = blank()
    rect(i, 1, 3, 7, 5, 'y', 'o'); rect(i, 1, 5, 14, 13, 'Y', 'o'); rect(i, 2, 6, 13, 6, 'y')
    images['folder'] = i

    i = blank()
    rect(i, 0, 1, 9, 6, 'b', 'k'); rect(i, 2, 3, 3, 4, 'B')
    rect(i, 6, 8, 15, 13, 'b', 'k'); rect(i, 8, 10, 9, 11, 'B')
    put(i, [(4, 7), (4, 8), (4, 9), (4, 10), (5, 10)], 'k'); put(i, [(11, 7), (11, 6), (11, 5), (10, 5)], 'k')
    images['team'] = i

    i = blank(); rect(i, 1, 1, 14, 10, 'B', 'k'); rect(i, 3, 3, 12, 8, 'b'); rect(i, 6, 11, 9, 12, 's'); rect(i, 3, 13, 12, 14, 's', 'k')
    images['computer'] = i

    i = blank()
    rect(i, 0, 1, 9, 6, 's', 'k'); rect(i, 6, 8, 15, 13, 's', 'k')
    put(i, [(4, 7), (4, 8), (4, 9), (4, 10), (5, 10)], 'k'); badge(i, 'r', 'r'); cross(i, 10, 10, 5, 'w')
    images['team_disabled'] = i

    i = blank(); nic(i, 'p', 'P'); put(i, [(2, 12), (3, 13), (4, 14), (5, 13), (6, 12)], 'p')
    images['virtual_adapter'] = i

    i = blank()
    for y in (3, 8, 13):
        rect(i, 1, y, 14, y, 's')
    rect(i, 4, 1, 6, 5, 'b', 'k'); rect(i, 9, 6, 11, 10, 'b', 'k'); rect(i, 5, 11, 7, 15, 'b', 'k')
    images['properties'] = i

    i = blank(); disc(i, 7.5, 7.5, 7.4, 'b', 'k'); rect(i, 7, 3, 8, 4, 'w'); rect(i, 7, 6, 8, 12, 'w'); rect(i, 6, 12, 9, 12, 'w')
    images['information'] = i

    i = blank(); rect(i, 0, 1, 15, 14, 'k', 'k'); rect(i, 1, 2, 14, 13, 'k')
    put(i, [(1, 8), (2, 8), (3, 8), (4, 8), (5, 7), (5, 6), (6, 4), (6, 5), (7, 6), (7, 8), (8, 10), (8, 11),
            (9, 9), (9, 8), (10, 8), (11, 8), (12, 8), (13, 8), (14, 8)], 'G')
    images['status'] = i

    i = blank(); disc(i, 7.5, 7.5, 3.2, 'B', 'b')
    images['data_line'] = i

    i = blank(); disc(i, 7.5, 7.5, 7.4, 'r', 'k'); rect(i, 7, 3, 8, 9, 'w'); rect(i, 7, 11, 8, 12, 'w')
    images['out_of_range'] = i

    i = blank(); nic(i); badge(i, 'a', 'o'); rect(i, 10, 12, 14, 12, 'w')
    images['adapter_media_disconnected'] = i

    i = blank(); nic(i)
    # A warning triangle, apex at (11, 8), base on row 15.
    for row in range(8):
        half = (row + 1) // 2
        for x in range(11 - half, 11 + half + 1):
            edge = x in (11 - half, 11 + half) or row == 7
            i[8 + row][x] = 'k' if edge else 'y'
    put(i, [(11, 10), (11, 11), (11, 12), (11, 14)], 'k')
    images['member_not_bound'] = i

    i = blank(); rect(i, 1, 1, 14, 14, 'b', 'k'); rect(i, 4, 1, 11, 5, 'S', 'k'); rect(i, 9, 2, 10, 4, 'b')
    rect(i, 3, 8, 12, 14, 'w', 'k')
    images['save'] = i

    i = blank()
    rect(i, 1, 5, 14, 13, 'Y', 'o'); rect(i, 1, 3, 6, 5, 'y', 'o')
    put(i, [(8, 11), (8, 10), (8, 9), (8, 8), (8, 7), (7, 8), (9, 8), (6, 9), (10, 9)], 'b')
    put(i, [(8, 1), (9, 1), (10, 1), (11, 2), (11, 3), (11, 4)], 'b')
    images['restore'] = i
    return images


ORDER = ['adapter_connected', 'adapter_not_usable', 'folder', 'team', 'computer', 'team_disabled',
         'virtual_adapter', 'properties', 'information', 'status', 'data_line', 'out_of_range',
         'adapter_media_disconnected', 'member_not_bound', 'save', 'restore']


def write_xpm(name, img, folder):
    used = sorted({c for row in img for c in row})
    lines = ['/* XPM */', 'static const char* const %s_xpm[] = {' % name, '"16 16 %d 1",' % len(used)]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s",' % ''.join(row) for row in img]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    with open(os.path.join(folder, name + '.xpm'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    here = os.path.dirname(os.path.abspath(__file__))
    images = draw_all()
    for n in ORDER:
        write_xpm(n, images[n], here)
