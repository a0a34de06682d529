package net.wexal.decode.sdk;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * One remote-control binary loaded into a decoder context of its own, through the native library
 * {@code tolvane_jni} (found as {@link Tolvane} finds it).
 *
 * <pre>{@code
 * try (Remote ac = Remote.open("/data/ac.bin", 1, 1)) {
 *   Press p = ac.press(Remote.AC_KEY_POWER, AcState.DEFAULT.withTemperature(26));
 *   irManager.transmit(p.carrierHz(), p.pattern());
 * }
 * }</pre>
 *
 * <p>The context is silent: the decoder's diagnostics go nowhere. Several Remotes work at once in
 * any threads; the calls on one Remote take turns. A closed Remote throws {@link
 * IllegalStateException} on every call but {@link #close}.
 */
public final class Remote implements AutoCloseable {
  /** The carrier of a binary without a remote card beside it. */
  public static final int DEFAULT_CARRIER_HZ = 38000;
  /** The largest binary. */
  public static final int BINARY_MAX_BYTES = 65535;
  /** Air-conditioner key codes (category 1). */
  public static final int AC_KEY_POWER = 0;
  public static final int AC_KEY_MODE = 1;
  public static final int AC_KEY_TEMP_UP = 2;
  public static final int AC_KEY_TEMP_DOWN = 3;
  public static final int AC_KEY_WIND_SPEED = 9;
  public static final int AC_KEY_SWING = 10;
  public static final int AC_KEY_WIND_FIX = 11;

  // The capability queries of nativeQuery.
  private static final int QUERY_MODES = 0;
  private static final int QUERY_SWING = 1;
  private static final int QUERY_WIND_DIRECTION = 2;
  private static final int QUERY_WIND_SPEEDS = 3;
  private static final int QUERY_TEMP_MIN = 4;
  private static final int QUERY_TEMP_MAX = 5;
  private static final int QUERY_SOLO = 6;
  private static final int QUERY_KEY_COUNT = 7;

  static {
    String path = System.getProperty(Tolvane.LIBRARY_PATH_PROPERTY);
    if (path != null && !path.isEmpty()) {
      System.load(new File(path).getAbsolutePath());
    } else {
      System.loadLibrary(Tolvane.LIBRARY_NAME);
    }
  }

  private long handle;
  private final int category;
  private final int carrierHz;
  private final double unitUs;
  private final int keyCount;

  private Remote(long handle, int category, int carrierHz, double unitUs) {
    this.handle = handle;
    this.category = category;
    this.carrierHz = carrierHz;
    this.unitUs = unitUs;
    this.keyCount = nativeQuery(handle, QUERY_KEY_COUNT, category);
  }

  /**
   * Loads a binary file. The remote card beside it ({@code path + ".json"}), when there is one,
   * gives the carrier frequency ({@code carrier_hz}) and the duration unit ({@code unit_us}).
   *
   * @param category 1 for an air conditioner, 2 to 14 for other remotes
   * @param subCate 1 or 2 (any of them for an air conditioner)
   * @throws IOException when the file or its card cannot be read, or the file is longer than a
   *     binary can be
   * @throws IllegalArgumentException when the decoder refuses the binary
   */
  public static Remote open(String path, int category, int subCate) throws IOException {
    File file = new File(path);
    if (file.length() > BINARY_MAX_BYTES) {
      throw new IOException(path + ": a binary holds at most 65535 bytes");
    }
    byte[] bytes = Files.readAllBytes(file.toPath());
    if (bytes.length > BINARY_MAX_BYTES) {
      throw new IOException(path + ": a binary holds at most 65535 bytes");
    }
    int carrier = DEFAULT_CARRIER_HZ;
    double unit = 1.0;
    File card = new File(path + ".json");
    if (card.isFile()) {
      String text = new String(Files.readAllBytes(card.toPath()), StandardCharsets.UTF_8);
      carrier = (int) member(text, "carrier_hz", DEFAULT_CARRIER_HZ);
      unit = member(text, "unit_us", 1.0);
    }
    return open(bytes, category, subCate, carrier, unit, path);
  }

  /**
   * Loads a binary given as bytes (copied: the array may be reused), sent on 38000 Hz.
   *
   * @throws IllegalArgumentException when the decoder refuses the binary
   */
  public static Remote open(byte[] binary, int category, int subCate) {
    return open(binary, category, subCate, DEFAULT_CARRIER_HZ, 1.0, "the binary");
  }

  private static Remote open(
      byte[] binary, int category, int subCate, int carrierHz, double unitUs, String where) {
    if (binary == null) throw new NullPointerException("binary");
    if (binary.length > BINARY_MAX_BYTES) {
      throw new IllegalArgumentException(where + ": a binary holds at most 65535 bytes");
    }
    if (category < 1 || category > 14) {
      throw new IllegalArgumentException("category " + category + " is outside 1 to 14");
    }
    if (subCate < 1 || subCate > 2) {
      throw new IllegalArgumentException("sub_cate " + subCate + " is outside 1 to 2");
    }
    long h = nativeOpen(binary, category, subCate);
    if (h == 0) {
      throw new IllegalArgumentException(
          where + ": the decoder refused the binary (category " + category + ", sub-category "
              + subCate + ")");
    }
    return new Remote(h, category, carrierHz, unitUs);
  }

  // A number member of the card's top level, by a plain search for "name": number; the default
  // when the card has none.
  private static double member(String card, String name, double absent) {
    Matcher m =
        Pattern.compile("\"" + name + "\"\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)").matcher(card);
    return m.find() ? Double.parseDouble(m.group(1)) : absent;
  }

  /** The category the binary was opened with. */
  public int category() { return category; }

  /** The number of key codes of the category. */
  public int keyCount() { return keyCount; }

  /** The carrier frequency in Hz: the card's, else 38000. */
  public int carrierHz() { return carrierHz; }

  /** True for an air conditioner (category 1). */
  public boolean isAirConditioner() { return category == Tolvane.CATEGORY_AC; }

  private long open() {
    if (handle == 0) throw new IllegalStateException("the remote is closed");
    return handle;
  }

  /**
   * One key press of a remote other than an air conditioner; for an air conditioner the press
   * of {@link AcState#DEFAULT}.
   *
   * @throws IllegalArgumentException for a key code outside the category's, or a press that
   *     yields no durations
   */
  public Press press(int key) { return press(key, isAirConditioner() ? AcState.DEFAULT : null); }

  /**
   * One key press of an air conditioner with the whole wanted state. The wind-fix key steps the
   * fixed wind-direction position; every other key sends the position the last swing or
   * wind-fix press chose.
   *
   * @param state the state; null only for remotes other than air conditioners
   * @throws IllegalArgumentException for a key code outside the category's, a state given to a
   *     remote other than an air conditioner, or a press that yields no durations
   */
  public synchronized Press press(int key, AcState state) {
    long h = open();
    if (key < 0 || key >= keyCount) {
      throw new IllegalArgumentException(
          "key " + key + ": category " + category + " has the key codes 0 to " + (keyCount - 1));
    }
    int[] pattern;
    if (isAirConditioner()) {
      if (state == null) throw new NullPointerException("state");
      pattern = nativePress(h, key, true, state.on() ? 0 : 1, state.temperatureC() - 16,
          state.mode(), state.fan(), key == AC_KEY_WIND_FIX);
    } else {
      if (state != null) {
        throw new IllegalArgumentException("state is for air conditioners (category 1)");
      }
      pattern = nativePress(h, key, false, 0, 0, 0, 0, false);
    }
    if (pattern == null) throw new OutOfMemoryError("no room for the durations");
    if (pattern.length == 0) {
      throw new IllegalArgumentException("key " + key + " yields no durations");
    }
    if (unitUs != 1.0) {
      for (int i = 0; i < pattern.length; ++i) pattern[i] = (int) Math.round(pattern[i] * unitUs);
    }
    return new Press(carrierHz, pattern);
  }

  private int query(int what, int mode) {
    if (mode < 0 || mode > 4) throw new IllegalArgumentException("mode " + mode + " is outside 0 to 4");
    int answer = nativeQuery(open(), what, mode);
    if (answer < 0) {
      throw new IllegalStateException(
          "not an air-conditioner binary (category " + category + "): no capabilities");
    }
    return answer;
  }

  /** The modes the air conditioner supports: bit m for mode m. */
  public synchronized int supportedModes() { return query(QUERY_MODES, 0); }

  /** The wind speeds a mode allows: bit s for speed s (0 when the speed is fixed). */
  public synchronized int supportedWindSpeeds(int mode) { return query(QUERY_WIND_SPEEDS, mode); }

  /**
   * The lowest and highest temperature of a mode in degrees, or null when the mode has none that
   * can be set.
   */
  public synchronized int[] temperatureRange(int mode) {
    int lo = query(QUERY_TEMP_MIN, mode);
    int hi = query(QUERY_TEMP_MAX, mode);
    if (lo == 255 || hi == 255 || lo > hi) return null;
    return new int[] {lo + AcState.TEMPERATURE_MIN_C, hi + AcState.TEMPERATURE_MIN_C};
  }

  /** The swing type: 3 stepped positions, 2 a single position, 0 none. */
  public synchronized int swingType() { return query(QUERY_SWING, 0); }

  /** The number of wind-direction positions besides the swing position. */
  public synchronized int windDirectionPositions() { return query(QUERY_WIND_DIRECTION, 0); }

  /** The key functions sent alone: bit f - 1 for function f (1 power .. 7 wind-fix). */
  public synchronized int soloFunctions() { return query(QUERY_SOLO, 0); }

  /** The key functions 1 to 7 by name, as the tool's --key and caps and the Python package name them. */
  private static final String[] FUNCTION_NAMES = {
    "power", "mode", "temp-up", "temp-down", "fan", "swing", "wind-fix"
  };

  /**
   * The name of key function 1 to 7 (of {@link #soloFunctions} and {@link
   * Recognition.Match#function}): "power", "mode", "temp-up", "temp-down", "fan", "swing",
   * "wind-fix", as {@code tolvane caps --json} and {@code tolvane decode --key} name them; null
   * for any other number.
   */
  public static String functionName(int function) {
    return function >= 1 && function <= FUNCTION_NAMES.length ? FUNCTION_NAMES[function - 1] : null;
  }

  /**
   * Which key press of this binary (and for an air conditioner which state) sends a captured
   * signal: the durations in microseconds, mark first, matched within max(100 us, 30 %).
   *
   * @throws IllegalStateException when the decoder refuses the call
   */
  public synchronized Recognition recognize(int[] durations) {
    if (durations == null) throw new NullPointerException("durations");
    int[] r = nativeRecognize(open(), durations, (int) Math.round(unitUs * 1000.0));
    if (r == null) throw new IllegalStateException("the decoder refused the recognition");
    // result, frames, match count, then per match: key count, keys, the other fields.
    List<Recognition.Match> matches = new ArrayList<>();
    int at = 3;
    for (int i = 0; i < r[2]; ++i) {
      int keys = r[at];
      matches.add(new Recognition.Match(r, at + 1, keys));
      at += 1 + keys + Recognition.Match.FIELDS;
    }
    return new Recognition(r[0], r[1], matches);
  }

  /** Frees the decoder context; closing again does nothing. */
  @Override
  public synchronized void close() {
    if (handle != 0) {
      nativeFree(handle);
      handle = 0;
    }
  }

  /** True once closed. */
  public synchronized boolean isClosed() { return handle == 0; }

  private static native long nativeOpen(byte[] binary, int category, int subCate);

  private static native void nativeFree(long handle);

  private static native int[] nativePress(long handle, int key, boolean hasState, int power,
      int temperatureIndex, int mode, int windSpeed, boolean changeWindDirection);

  private static native int nativeQuery(long handle, int what, int mode);

  private static native int[] nativeRecognize(long handle, int[] durations, int unitNs);
}
