# The lax forms of field types that the checker gives the constructor parameters of a
# fernwick model outside strict mode, for type checking only: each alias names what lax
# validation accepts for a field of the type it replaces.
from datetime import date, datetime, time, timedelta
from decimal import Decimal
from pathlib import Path
from re import Pattern

type LaxBool = bool | int | float | str
type LaxBytes = bytes | str
type LaxInt = int | float | str | bytes | Decimal
type LaxFloat = float | int | str | bytes | Decimal
type LaxStr = str | bytes
type LaxPath = Path | str
type LaxDate = date | datetime | str | bytes | int | float
type LaxTime = time | str | bytes | int | float
type LaxDatetime = datetime | date | str | bytes | int | float
type LaxTimedelta = timedelta | str | bytes | int | float
type LaxDecimal = Decimal | int | float | str
type LaxIPv4Address = str | bytes | int
type LaxIPv4Network = str | bytes | int
type LaxIPv4Interface = str | bytes | int
type LaxIPv6Address = str | bytes | int
type LaxIPv6Network = str | bytes | int
type LaxIPv6Interface = str | bytes | int
type LaxUUID = str | bytes
type LaxByteSize = int | float | str
type LaxStrPattern = Pattern[str] | str
type LaxBytesPattern = Pattern[bytes] | bytes
