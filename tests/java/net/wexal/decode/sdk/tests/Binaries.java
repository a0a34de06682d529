package net.wexal.decode.sdk.tests;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Map;
import java.util.TreeMap;

/** Builds both kinds of remote-control binary field by field, so offsets can be checked by eye. */
final class Binaries {
  private Binaries() {}

  /**
   * A command-typed binary: a 20-byte header, the symbols' cycle counts, the cycles (order, mark,
   * space; little-endian), the frame items, the magic "irda", the row width and the key rows.
   */
  static final class Cmd {
    private final ByteArrayOutputStream out = new ByteArrayOutputStream();

    Cmd() {
      out.write(new byte[20], 0, 20); // header: never read
    }

    Cmd counts(int... counts) {
      for (int c : counts) out.write(c);
      return this;
    }

    Cmd cycle(int order, int mark, int space) {
      out.write(order);
      out.write(mark & 0xFF);
      out.write(mark >>> 8);
      out.write(space & 0xFF);
      out.write(space >>> 8);
      return this;
    }

    /** The item count, then each item as {bit_count, bit_direction, invert, index}. */
    Cmd items(int[]... items) {
      out.write(items.length);
      for (int[] item : items) {
        for (int b : item) out.write(b);
      }
      return this;
    }

    Cmd magic(String magic) {
      byte[] m = magic.getBytes(StandardCharsets.US_ASCII);
      out.write(m, 0, m.length);
      return this;
    }

    /** The row width, then the rows back to back. */
    Cmd rows(int width, int... data) {
      out.write(width);
      for (int b : data) out.write(b);
      return this;
    }

    byte[] build() { return out.toByteArray(); }
  }

  /** The 29 tag ids of an air-conditioner container, in directory order. */
  static final int[] AC_TAG_ORDER = {1, 2, 3, 4, 5, 6, 7, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
      31, 32, 33, 34, 41, 42, 43, 44, 45, 46, 47, 48};

  /**
   * An air-conditioner binary: the tag count 29, 29 little-endian offsets into the data area
   * (0xFFFF for an absent tag), then the tag values back to back in directory order.
   */
  static final class Ac {
    private final Map<Integer, String> tags = new TreeMap<>();

    Ac tag(int id, String value) {
      tags.put(id, value);
      return this;
    }

    byte[] build() {
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      StringBuilder area = new StringBuilder();
      out.write(AC_TAG_ORDER.length);
      for (int id : AC_TAG_ORDER) {
        int offset = 0xFFFF;
        String value = tags.get(id);
        if (value != null) {
          offset = area.length();
          area.append(value);
        }
        out.write(offset & 0xFF);
        out.write(offset >>> 8);
      }
      byte[] data = area.toString().getBytes(StandardCharsets.US_ASCII);
      out.write(data, 0, data.length);
      return out.toByteArray();
    }
  }

  /** The symbol-0 cycle of the command-typed fixture. */
  static byte[] command(int leadMark, int leadSpace) {
    // Symbols 0, 3 (logical 1) and 4 (logical 0) have one cycle each. The frame is symbol 0, then
    // the low 4 bits of the key's one-byte row, least significant bit first. Row k holds k + 5, so
    // every key code of category 2 (0 to 23) has a row and key 0 sends the bits 1, 0, 1, 0.
    int[] rows = new int[24];
    for (int k = 0; k < rows.length; ++k) rows[k] = k + 5;
    return new Cmd()
        .counts(1, 0, 0, 1, 1, 0, 0, 0)
        .cycle(0, leadMark, leadSpace)
        .cycle(0, 50, 150)
        .cycle(0, 50, 50)
        .items(new int[] {1, 0, 0, 0}, new int[] {4, 0, 0, 1})
        .magic("irda")
        .rows(1, rows)
        .build();
  }

  /** Key 0 of {@code command(900, 450)}: the lead-in, then 1, 0, 1, 0 as (50, 150) and (50, 50). */
  static final int[] COMMAND_KEY0 = {900, 450, 50, 150, 50, 50, 50, 150, 50, 50};

  /** The smallest useful air conditioner: bit timings, a power table and a two-byte frame. */
  static Ac acBase() {
    return new Ac()
        .tag(2, "500,500") // a 0 bit: mark 500, space 500
        .tag(3, "500,900") // a 1 bit: mark 500, space 900
        .tag(21, "0200A50200A4") // power 0 writes 0xA5 into byte 0, power 1 writes 0xA4
        .tag(22, "02005A"); // default frame 0x00, 0x5A
  }

  /** The durations of a frame sent most significant bit first, with a final end mark. */
  static int[] acFrame(int... frame) {
    int[] out = new int[frame.length * 16 + 1];
    int n = 0;
    for (int b : frame) {
      for (int bit = 7; bit >= 0; --bit) {
        out[n++] = 500;
        out[n++] = ((b >> bit) & 1) != 0 ? 900 : 500;
      }
    }
    out[n] = 500;
    return out;
  }

  /** {@link #acBase()} with mode limits and swing positions, for the capability queries. */
  static Ac acQueries() {
    return acBase()
        .tag(41, "S&0,3|T&16,17,30") // mode 0: wind speeds 0 and 3 and indexes 0, 1, 14 banned
        .tag(42, "S|T") // mode 1: fixed wind speed and temperature
        .tag(43, "NA") // mode 2: not available
        .tag(46, "0,1,2"); // three wind-direction positions
  }
}
