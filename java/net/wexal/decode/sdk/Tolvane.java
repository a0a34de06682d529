package net.wexal.decode.sdk;

import java.io.File;

/**
 * The infrared remote-control decoder, through its native library {@code tolvane_jni}.
 *
 * <p>A caller loads one remote-control binary ({@link #irOpen} or {@link #irOpenBinary}), asks
 * for any number of key presses ({@link #tolvane}) and capability answers, and closes it
 * ({@link #irClose}); or it does all three for one key with {@link #tolvaneCombo}. Each key press
 * returns the durations that alternate between IR mark (carrier on) and space (carrier off),
 * starting with a mark, in the time unit of the binary.
 *
 * <p>The decoder holds one loaded binary for the whole process and takes no lock: call these
 * methods from one thread at a time. Its diagnostics go to the process's standard output.
 *
 * <p>Integer arguments are cut to the width that the decoder takes: categories, sub-categories,
 * key codes and modes to their low 8 bits, binary lengths to their low 16 bits (a binary is at
 * most 65535 bytes long). A length larger than the array is cut to the array's length.
 *
 * <p>The library is found with {@code System.loadLibrary("tolvane_jni")} (so on
 * {@code java.library.path}), unless the system property {@value #LIBRARY_PATH_PROPERTY} names the
 * library file, which is then loaded with {@code System.load}. The property must be set before
 * this class is first used.
 */
public final class Tolvane {
  /** System property that names the native library file explicitly. */
  public static final String LIBRARY_PATH_PROPERTY = "tolvane.library.path";
  /** Name of the native library for {@code System.loadLibrary}. */
  public static final String LIBRARY_NAME = "tolvane_jni";

  /** Remote categories: 1 is an air conditioner, 2 to 14 remotes whose keys send fixed frames. */
  public static final int CATEGORY_AC = 1;
  public static final int CATEGORY_COMMAND_FIRST = 2;
  public static final int CATEGORY_COMMAND_LAST = 14;

  /** Sub-categories of a command-typed binary: 8 or 20 symbols. */
  public static final int SUB_CATE_8_SYMBOLS = 1;
  public static final int SUB_CATE_20_SYMBOLS = 2;

  /** Air-conditioner key codes (category 1). */
  public static final int AC_KEY_POWER = 0;
  public static final int AC_KEY_MODE = 1;
  public static final int AC_KEY_TEMP_UP = 2;
  public static final int AC_KEY_TEMP_DOWN = 3;
  public static final int AC_KEY_WIND_SPEED = 9;
  public static final int AC_KEY_SWING = 10;
  public static final int AC_KEY_WIND_FIX = 11;

  /** Bits of {@link #irACGetSupportedMode()}: bit i stands for mode i. */
  public static final int MODE_BITS_ALL = 0x1F;
  /** Bits of {@link #irACGetSupportedWindSpeed(int)}: bit i stands for wind speed i. */
  public static final int WIND_SPEED_BITS_ALL = 0x0F;

  /** The most durations one key press yields. */
  public static final int IR_TIME_CAPACITY = 2048;

  static {
    String path = System.getProperty(LIBRARY_PATH_PROPERTY);
    if (path != null && !path.isEmpty()) {
      System.load(new File(path).getAbsolutePath());
    } else {
      System.loadLibrary(LIBRARY_NAME);
    }
  }

  private Tolvane() {}

  /**
   * Loads a binary from a file.
   *
   * @param category remote category, 1 to 14
   * @param subCate sub-category, 1 or 2 (given for air conditioners too)
   * @param path the file
   * @return 0 when loaded; -1 when refused (the session is then already closed) or when
   *     {@code path} is null
   */
  public static native int irOpen(int category, int subCate, String path);

  /**
   * Loads a binary given as bytes; the decoder copies what it keeps, so the array may be reused
   * when the call returns.
   *
   * @param length number of bytes of {@code binary} to load (low 16 bits; at most the array's
   *     length)
   * @return 0 when loaded; -1 when refused (the session is then already closed) or when
   *     {@code binary} is null
   */
  public static native int irOpenBinary(int category, int subCate, byte[] binary, int length);

  /**
   * Decodes one key press of the loaded binary.
   *
   * @param keyCode key code (low 8 bits), below the category's number of keys
   * @param acStatus the wanted air-conditioner state: an {@link net.wexal.decode.sdk.bean.ACStatus}
   *     or any object with the int fields acPower, acMode, acTemp, acWindDir and acWindSpeed; may
   *     be null for a command-typed binary, which does not use it
   * @return the durations; an empty array when the decoder produced none; null when the status
   *     object lacks one of the fields (a NoSuchFieldError is then thrown) or memory ran out
   */
  public static native int[] tolvane(int keyCode, Object acStatus);

  /**
   * Loads a binary given as bytes, decodes one key press and closes the binary again. Leaves
   * nothing loaded.
   *
   * @return as {@link #tolvane}: an empty array also when the category, sub-category or key code
   *     is refused or the binary does not load; null for a null {@code binary}
   */
  public static native int[] tolvaneCombo(
      int category, int subCate, byte[] binary, int length, int keyCode, Object acStatus);

  /** Closes the loaded binary (harmless when nothing is loaded). */
  public static native void irClose();

  /** The decoder's version text. */
  public static native String irGetVersion();

  /** The modes that the loaded air conditioner supports, bit i for mode i; 0 when refused. */
  public static native int irACGetSupportedMode();

  /**
   * The swing code of the loaded air conditioner: 3 when it steps through wind-direction
   * positions (also when its binary says nothing about them), 2 for a single position, 0 for
   * none, 1 otherwise; 0 also when refused (a mode above 4).
   */
  public static native int irACGetSupportedSwing(int mode);

  /** The number of wind-direction positions besides the swing position. */
  public static native int irACGetSupportedWindDirection();

  /** The wind speeds allowed in a mode, bit i for wind speed i; 0 when refused or fixed. */
  public static native int irACGetSupportedWindSpeed(int mode);

  /**
   * The lowest and highest temperature index allowed in a mode (255 and 255 when the mode has
   * none; 0 and 0 when refused); null, with an error thrown, when the TemperatureRange class
   * cannot be used.
   */
  public static native net.wexal.decode.sdk.bean.TemperatureRange irACGetTemperatureRange(int mode);
}
