package net.wexal.decode.sdk;

/**
 * The wanted state of an air conditioner, sent whole with every key press of {@link Remote}.
 * Immutable; {@link #withTemperature} and the other {@code with} methods give changed copies.
 *
 * <p>The wind direction is not part of the state: it follows the keys, as on the remote itself
 * (the swing key selects swinging, each wind-fix key press steps to the next fixed position).
 */
public final class AcState {
  /** Modes, as the decoder numbers them. */
  public static final int MODE_COOL = 0;
  public static final int MODE_HEAT = 1;
  public static final int MODE_AUTO = 2;
  public static final int MODE_FAN = 3;
  public static final int MODE_DRY = 4;
  /** Wind speeds, as the decoder numbers them. */
  public static final int FAN_AUTO = 0;
  public static final int FAN_LOW = 1;
  public static final int FAN_MEDIUM = 2;
  public static final int FAN_HIGH = 3;
  /** The temperatures a state can ask for, in degrees Celsius. */
  public static final int TEMPERATURE_MIN_C = 16;
  public static final int TEMPERATURE_MAX_C = 30;

  /** On, cool, 24 degrees, automatic wind speed. */
  public static final AcState DEFAULT = new AcState(true, MODE_COOL, 24, FAN_AUTO);

  private final boolean on;
  private final int mode;
  private final int temperatureC;
  private final int fan;

  /**
   * @param on power on (true) or off
   * @param mode {@link #MODE_COOL} to {@link #MODE_DRY}
   * @param temperatureC degrees, {@value #TEMPERATURE_MIN_C} to {@value #TEMPERATURE_MAX_C}
   * @param fan {@link #FAN_AUTO} to {@link #FAN_HIGH}
   * @throws IllegalArgumentException for a value outside those ranges
   */
  public AcState(boolean on, int mode, int temperatureC, int fan) {
    if (mode < MODE_COOL || mode > MODE_DRY) {
      throw new IllegalArgumentException("mode " + mode + " is outside 0 to 4");
    }
    if (temperatureC < TEMPERATURE_MIN_C || temperatureC > TEMPERATURE_MAX_C) {
      throw new IllegalArgumentException(
          "temperature " + temperatureC + " is outside 16 to 30 degrees");
    }
    if (fan < FAN_AUTO || fan > FAN_HIGH) {
      throw new IllegalArgumentException("fan " + fan + " is outside 0 to 3");
    }
    this.on = on;
    this.mode = mode;
    this.temperatureC = temperatureC;
    this.fan = fan;
  }

  public boolean on() { return on; }

  public int mode() { return mode; }

  public int temperatureC() { return temperatureC; }

  public int fan() { return fan; }

  public AcState withPower(boolean newOn) { return new AcState(newOn, mode, temperatureC, fan); }

  public AcState withMode(int newMode) { return new AcState(on, newMode, temperatureC, fan); }

  public AcState withTemperature(int newTemperatureC) {
    return new AcState(on, mode, newTemperatureC, fan);
  }

  public AcState withFan(int newFan) { return new AcState(on, mode, temperatureC, newFan); }

  @Override
  public boolean equals(Object other) {
    if (!(other instanceof AcState)) return false;
    AcState o = (AcState) other;
    return on == o.on && mode == o.mode && temperatureC == o.temperatureC && fan == o.fan;
  }

  @Override
  public int hashCode() { return ((on ? 1 : 0) * 31 + mode) * 961 + temperatureC * 31 + fan; }

  @Override
  public String toString() {
    return "AcState(on=" + on + ", mode=" + mode + ", temperatureC=" + temperatureC + ", fan="
        + fan + ")";
  }
}
