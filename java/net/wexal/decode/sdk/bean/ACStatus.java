package net.wexal.decode.sdk.bean;

/**
 * The wanted state of an air conditioner, passed whole with every key press to
 * {@link net.wexal.decode.sdk.Tolvane#tolvane(int, Object)} and
 * {@link net.wexal.decode.sdk.Tolvane#tolvaneCombo(int, int, byte[], int, int, Object)}.
 *
 * <p>The native bridge reads the five public int fields by name on every call; it does not
 * range-check them. A value outside its range makes the decoder return no durations.
 */
public class ACStatus {
  /** {@link #acPower}: the air conditioner is (to be) on. */
  public static final int POWER_ON = 0;
  /** {@link #acPower}: the air conditioner is (to be) off. */
  public static final int POWER_OFF = 1;

  /** {@link #acMode} values. */
  public static final int MODE_COOL = 0;
  public static final int MODE_HEAT = 1;
  public static final int MODE_AUTO = 2;
  public static final int MODE_FAN = 3;
  public static final int MODE_DRY = 4;

  /** {@link #acTemp}: indexes 0 to 14 stand for 16 to 30 degrees. */
  public static final int TEMP_MIN_INDEX = 0;
  public static final int TEMP_MAX_INDEX = 14;
  /** The temperature in degrees of index 0. */
  public static final int TEMP_BASE_DEGREES = 16;

  /** {@link #acWindSpeed} values. */
  public static final int WIND_SPEED_AUTO = 0;
  public static final int WIND_SPEED_LOW = 1;
  public static final int WIND_SPEED_MEDIUM = 2;
  public static final int WIND_SPEED_HIGH = 3;

  /** {@link #acWindDir}: the air flow swings. */
  public static final int WIND_DIR_SWING = 0;
  /** {@link #acWindDir}: the air flow is fixed. */
  public static final int WIND_DIR_FIXED = 1;

  /** {@link #POWER_ON} or {@link #POWER_OFF}. */
  public int acPower;
  /** One of the MODE_ values. */
  public int acMode;
  /** Temperature index, 0 to 14 (degrees - 16). */
  public int acTemp;
  /** {@link #WIND_DIR_SWING} or {@link #WIND_DIR_FIXED}. */
  public int acWindDir;
  /** One of the WIND_SPEED_ values. */
  public int acWindSpeed;

  /** Every field 0: power on, cool, 16 degrees, swing, automatic wind speed. */
  public ACStatus() {}

  public ACStatus(int acPower, int acMode, int acTemp, int acWindDir, int acWindSpeed) {
    this.acPower = acPower;
    this.acMode = acMode;
    this.acTemp = acTemp;
    this.acWindDir = acWindDir;
    this.acWindSpeed = acWindSpeed;
  }

  /** The temperature index of a temperature in degrees (16 gives 0, 30 gives 14). */
  public static int tempIndexOf(int degrees) { return degrees - TEMP_BASE_DEGREES; }

  /** The temperature in degrees of a temperature index (0 gives 16, 14 gives 30). */
  public static int degreesOf(int tempIndex) { return tempIndex + TEMP_BASE_DEGREES; }

  @Override
  public String toString() {
    return "ACStatus{acPower=" + acPower + ", acMode=" + acMode + ", acTemp=" + acTemp
        + ", acWindDir=" + acWindDir + ", acWindSpeed=" + acWindSpeed + "}";
  }
}
