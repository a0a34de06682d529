package net.wexal.decode.sdk.bean;

/**
 * The lowest and highest temperature index that an air conditioner allows in one mode, as
 * returned by {@link net.wexal.decode.sdk.Tolvane#irACGetTemperatureRange(int)}.
 *
 * <p>Indexes are those of {@link ACStatus#acTemp}: 0 to 14 stand for 16 to 30 degrees. Both fields
 * are {@link #NO_INDEX} (255) when the mode has a fixed temperature or allows none, and both are 0
 * when the query was refused (a mode above 4).
 */
public class TemperatureRange {
  /** The value of both fields when the mode offers no temperature index. */
  public static final int NO_INDEX = 255;

  /** Lowest allowed temperature index. */
  public int tempMin;

  /** Highest allowed temperature index. */
  public int tempMax;

  /** An empty range (0, 0); the native bridge fills it. */
  public TemperatureRange() {}

  public TemperatureRange(int tempMin, int tempMax) {
    this.tempMin = tempMin;
    this.tempMax = tempMax;
  }

  /** True when the mode offers at least one temperature index. */
  public boolean hasIndexes() { return tempMin != NO_INDEX && tempMax != NO_INDEX; }

  @Override
  public String toString() {
    return "TemperatureRange{tempMin=" + tempMin + ", tempMax=" + tempMax + "}";
  }
}
